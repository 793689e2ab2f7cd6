#pragma once

#include "resources/widgets/progress/refresh_estimate.h"

#include <QWidget>

class TimedProgressBar;
class WorkerStatusBar;

// The generic bar above the pool's worker cards side by side (the keyword discovery dialog
// shows it while it scans).
class RefreshPanel : public QWidget {
    Q_OBJECT
public:
    explicit RefreshPanel(QWidget *parent = nullptr);
    void setValues(int completed, int total, const refresh_estimate::Workers &workers, const QString &label);

    TimedProgressBar *bar() const { return m_bar; }
    WorkerStatusBar *statusBar() const { return m_status; }

private:
    TimedProgressBar *m_bar;
    WorkerStatusBar *m_status;
    int m_completed = 0;
    int m_total = 0;
    refresh_estimate::Workers m_workers;
    QString m_label;
};
