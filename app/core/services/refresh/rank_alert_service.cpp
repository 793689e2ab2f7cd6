/*
 * Turns the rank changes of a refresh into a single desktop notification. record() drops a change
 * that the alert settings exclude or that does not cross the top-N boundary, and queues the rest;
 * flush() empties that queue, formats it and hands the text to the platform service. The queue is
 * the only state the two share, so a change recorded after a flush waits for the next one. Nothing
 * is shown until flush() is called.
 */
#include "services/refresh/rank_alert_service.h"

#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/platform/mac_platform_service.h"
#include "system/language/current_text.h"
#include "utils/detached.h"

#include <algorithm>

namespace {

// Rank 0 means not found, so it counts as outside the top n.
bool inTop(int rank, int n)
{
    return rank >= 1 && rank <= n;
}

// Looks only at the direction, which is enough because record() queues nothing but crossings: 0 to
// 7 and 15 to 7 are entries, 7 to 0 and 7 to 15 are exits.
bool entered(const RankAlertEvent &e)
{
    return e.newRank >= 1 && (e.oldRank == 0 || e.oldRank > e.newRank);
}

} // namespace

RankAlertService::RankAlertService(MacPlatformService *platform, PinnedLookup pinned)
    : m_platform(platform), m_pinned(std::move(pinned))
{
}

void RankAlertService::record(const Application &application, const QString &keyword, const QString &country,
                              int oldRank, int newRank)
{
    const auto &prefs = AutoRefreshPreferencesService::instance();
    if (!prefs.getRankAlertsEnabled()) {
        return;
    }
    // The pinned-only setting replaces the category test below instead of adding to it, so a
    // pinned keyword of an application outside "myApps" can alert too. With neither lookup set,
    // nothing counts as pinned.
    if (prefs.getRankAlertsPinnedOnly()) {
        const bool pinned =
            (m_pinned.forApplication && m_pinned.forApplication(application.id(), keyword))
            || (m_pinned.forCountry && m_pinned.forCountry(application.id(), country, keyword));
        if (!pinned) {
            return;
        }
    } else if (application.category() != QLatin1String("myApps")) {
        return;
    }
    const int n = prefs.getRankAlertThreshold();
    // Equal answers mean no crossing. With n = 10, 12 to 9 is queued, while 9 to 3 and 0 to 40 are
    // dropped.
    if (inTop(oldRank, n) == inTop(newRank, n)) {
        return;
    }
    m_pending.append({application.appName(), keyword, oldRank, newRank, country});
}

void RankAlertService::flush()
{
    if (m_pending.isEmpty()) {
        return;
    }
    QList<RankAlertEvent> alerts = m_pending;
    m_pending.clear();
    const QString n = QString::number(AutoRefreshPreferencesService::instance().getRankAlertThreshold());
    // Puts entries before exits, so they get the three lines first; the stable form keeps the
    // recorded order within each group.
    std::stable_partition(alerts.begin(), alerts.end(), entered);

    QStringList lines;
    for (qsizetype i = 0; i < alerts.size() && i < 3; ++i) {
        const RankAlertEvent &e = alerts.at(i);
        QString line = entered(e)
            ? currentTextOr(QStringLiteral("alert_entered"), QStringLiteral("{app}: \u201C{keyword}\u201D entered the top {n} (#{rank})"))
            : currentTextOr(QStringLiteral("alert_left"), QStringLiteral("{app}: \u201C{keyword}\u201D left the top {n}"));
        // The country is named: one keyword tracked in several countries gives a line for each.
        const QString app = e.country.isEmpty() ? e.appName
                                                : e.appName + QStringLiteral(" (") + e.country.toUpper() + u')';
        line.replace(QStringLiteral("{app}"), app)
            .replace(QStringLiteral("{keyword}"), e.keyword)
            .replace(QStringLiteral("{n}"), n)
            .replace(QStringLiteral("{rank}"), QString::number(e.newRank));
        lines << line;
    }
    // Five alerts give three lines and then "and 2 more".
    if (alerts.size() > 3) {
        lines << currentTextOr(QStringLiteral("alert_more"), QStringLiteral("and {n} more"))
                     .replace(QStringLiteral("{n}"), QString::number(alerts.size() - 3));
    }
    const QString title = currentTextOr(QStringLiteral("alert_title"), QStringLiteral("Rank alert"));
    if (m_platform) {
        // A failed notification is of no consequence to the refresh.
        spawnDetached(m_platform->showNotification(title, lines.join(QLatin1Char('\n'))), [](std::exception_ptr) {});
    }
}
