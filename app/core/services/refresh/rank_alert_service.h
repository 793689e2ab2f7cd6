#pragma once

#include "data/application.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class MacPlatformService;

struct RankAlertEvent {
    QString appName;
    QString keyword;
    int oldRank = 0; // 0 = no rank or not ranked
    int newRank = 0; // 0 = not found
    QString country;  // lower-case code, as tracked
};

// Collects the rank changes of a refresh that crossed the top-N threshold and posts them as one
// native notification when the refresh ends.
class RankAlertService {
public:
    // Whether a keyword is pinned for an application (as a whole) or for one of its countries.
    struct PinnedLookup {
        std::function<bool(const QString &applicationId, const QString &keyword)> forApplication;
        std::function<bool(const QString &applicationId, const QString &country, const QString &keyword)> forCountry;
    };

    explicit RankAlertService(MacPlatformService *platform, PinnedLookup pinned = {});

    void record(const Application &application, const QString &keyword, const QString &country, int oldRank,
                int newRank);
    void flush();

    const QList<RankAlertEvent> &pending() const { return m_pending; }

private:
    QPointer<MacPlatformService> m_platform;
    PinnedLookup m_pinned;
    QList<RankAlertEvent> m_pending;
};
