#pragma once

#include "resources/widgets/progress/refresh_estimate.h"

#include <QObject>
#include <QString>

#include <cstdint>

// The two refreshes as the progress views show them, read at one moment.
struct RefreshProgress {
    struct Run {
        bool running = false;
        int completed = 0;
        int total = 0;
        refresh_estimate::Workers workers;
        int failed = 0;  // checks that could not be made
        int settled = 0; // items with nothing left to do, checked or not (what the estimate counts)
        // A worker waits because its store did not answer.
        bool storeUnreachable() const;
    };
    Run manual;
    QString manualApplicationName; // empty when unknown
    Run automatic;
    bool preparing = false; // the automatic refresh still loads the stored ranks
    bool forceAll = false;
    int loadedPages = 0;
    int totalPages = 0;
    // The stored pace the estimates count with.
    int workerCount = 4;
    int keywordPause = 8;

    bool anyRunning() const { return manual.running || automatic.running; }
    // The time left of one of the two runs at the stored pace, in whole seconds.
    int secondsLeft(const Run &run, std::int64_t nowMicros) const;
};

// Where the main window's views take the refreshes from: the automatic and the manual refresh
// read afresh at every call, and one change notice for every notice of either.
class RefreshProgressModel : public QObject {
    Q_OBJECT
public:
    explicit RefreshProgressModel(QObject *parent = nullptr);

    RefreshProgress current() const;

signals:
    void changed();
    // One of the two refreshes has come to its end (not stopped): its failed checks of all.
    void runFinished(int failed, int total);
};
