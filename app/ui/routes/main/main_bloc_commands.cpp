// MainBloc's side of the host: the menu commands it enables and handles, and the summary of the
// user's own applications for the status item.
#include "routes/main/main_bloc.h"

#include "all_services.h"
#include "services/platform/mac_platform_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "system/language/current_text.h"

#include <QLocale>

#include <algorithm>

namespace {

// The fallback is decoded as UTF-8 and may hold characters outside ASCII; the key is decoded as
// Latin-1, one byte to a character.
QString statusText(const char *key, const char *fallback)
{
    return currentTextOr(QString::fromLatin1(key), QString::fromUtf8(fallback));
}

} // namespace

// Seven ids hold for everyone; the four that change or refresh the portfolio join them with the
// editing right, so a reader gets 7 and an editor 11. _onMacCommand compares against the same
// spellings, so an id added here needs a branch there, or choosing it does nothing.
QStringList MainBloc::commandSet(bool canEdit)
{
    QStringList ids{QStringLiteral("openSettings"), QStringLiteral("openAccount"), QStringLiteral("dashboard"),
                    QStringLiteral("search"),       QStringLiteral("toggleSidebar"), QStringLiteral("connectAI"),
                    QStringLiteral("feedback")};
    if (canEdit) {
        ids << QStringLiteral("addApplication") << QStringLiteral("newFolder") << QStringLiteral("refresh")
            << QStringLiteral("refreshOutdated");
    }
    return ids;
}

// Computes the set anew from the current editing right, so it has to run again whenever that right
// may have changed.
void MainBloc::_syncMacCommands()
{
    AllServices &services = AllServices::instance();
    const std::shared_ptr<MacPlatformService> platform = services.macPlatformService;
    if (!platform) {
        return;
    }
    bool canEdit = true;
    try {
        canEdit = services.canEdit();
    } catch (const std::logic_error &) {
        // Before the data services exist there is no team: the editing right holds.
    }
    platform->enableCommands(m_commandOwner, commandSet(canEdit));
}

// Turns a command id into the bloc's events, the same ones the sidebar sends. An id that matches
// no branch falls through without effect.
void MainBloc::_onMacCommand(const QString &command)
{
    if (isClosed()) {
        return;
    }
    if (command == QLatin1String("openSettings")) {
        add(ShowGlobalSettingsMainEvent{true, std::nullopt});
    } else if (command == QLatin1String("openAccount")) {
        add(ShowAccountPageMainEvent{true});
    } else if (command == QLatin1String("dashboard")) {
        // The dashboard shows when no application is selected and neither page is open, so all
        // three are cleared. Without one of these events that page would stay in front.
        add(SelectApplicationMainEvent{std::nullopt, false});
        add(ShowGlobalSettingsMainEvent{false, std::nullopt});
        add(ShowAccountPageMainEvent{false});
    } else if (command == QLatin1String("search") || command == QLatin1String("connectAI")
               || command == QLatin1String("feedback") || command == QLatin1String("newFolder")) {
        // These four need a dialog or the search field, which belong to the window.
        // MainRoute::handleMenuCommand acts on them once the command comes back to it as a state.
        add(MenuCommandMainEvent{command});
    } else if (command == QLatin1String("toggleSidebar")) {
        add(ToggleSidebarMainEvent{});
    } else if (command == QLatin1String("addApplication")) {
        add(OpenAddApplicationMainEvent{});
    } else if (command == QLatin1String("refresh") || command == QLatin1String("refreshOutdated")) {
        // "refresh" with an application shown belongs to that application's screen. The test is
        // on the application itself: a selection whose application is gone shows the dashboard.
        if (command == QLatin1String("refresh") && selectedApplication()) {
            return;
        }
        // The right may have changed since the menu was last synced, so it is asked again before a
        // run starts.
        if (!AllServices::instance().canEdit()) {
            return;
        }
        AutoRefreshService *refresh = AllServices::instance().autoRefreshService;
        if (refresh) {
            spawnDetached(refresh->startAutoRefresh());
        }
    }
}

// Counts the ranks from 1 to 10 and finds the lowest one. Ranks 3, 0, 15 and 10 give "Name: 2 in
// top 10, best #3"; an empty list, or one without a rank of 1 or more, gives the "not ranked yet"
// text.
QString MainBloc::statusLine(const QString &name, const QList<int> &ranks)
{
    int top10 = 0;
    int best = 0;
    for (int rank : ranks) {
        // Values below 1 mean no rank. Counted, a 0 would pass the top ten test and beat each real
        // rank as the best.
        if (rank < 1) {
            continue;
        }
        if (rank <= 10) {
            ++top10;
        }
        // best stays 0 until the first real rank, so 0 doubles as "none found yet" here and after
        // the loop.
        if (best == 0 || rank < best) {
            best = rank;
        }
    }
    if (best == 0) {
        return name + QStringLiteral(": ") + statusText("status_not_ranked", "not ranked yet");
    }
    // Both texts use the placeholder {n}, so each is filled before they are joined; one replace
    // over the joined line would put the same number in both places.
    return name + QStringLiteral(": ")
        + statusText("status_top10", "{n} in top 10").replace(QStringLiteral("{n}"), QString::number(top10))
        + QStringLiteral(", ")
        + statusText("status_best", "best #{n}").replace(QStringLiteral("{n}"), QString::number(best));
}

QString MainBloc::statusTime(const QDateTime &local)
{
    // The C locale keeps digits and order the same in each language: 5 March, 9:07 in the morning,
    // gives "5.3. 09:07".
    return QLocale::c().toString(local, QStringLiteral("d.M. HH:mm"));
}

// Builds the whole summary from what is loaded at this moment. An application whose ranks are not
// loaded gets a line with an ellipsis and may start requestStatusRanks, which calls back here when
// it is done, so the lines fill in one after another.
void MainBloc::_updateStatusSummary()
{
    AllServices &services = AllServices::instance();
    const std::shared_ptr<MacPlatformService> platform = services.macPlatformService;
    const std::shared_ptr<KeywordService> keywords = services.keywordService;
    if (!platform) {
        return;
    }
    QList<Application> candidates;
    for (const Application &application : allApplications) {
        if (application.category() == QLatin1String("myApps")) {
            candidates.append(application);
        }
    }
    // The stable sort keeps applications of equal sort order as they stand in allApplications, so
    // the cut below picks the same ones each time.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Application &a, const Application &b) { return a.sortOrder() < b.sortOrder(); });
    // Cut after the sorting, so the six lowest sort orders remain and one call starts at most six
    // requests.
    if (candidates.size() > 6) {
        candidates.resize(6);
    }
    QStringList lines;
    std::optional<Timestamp> latest;
    for (const Application &application : candidates) {
        if (!keywords || !keywords->isApplicationLoaded(application.id())) {
            if (keywords && !m_statusRanksWaitForDashboard && !statusRankRequests.contains(application.id())) {
                // The id is entered before the request starts, since another update can come while
                // the ranks load and must not ask for them twice.
                statusRankRequests.insert(application.id());
                spawnDetached(requestStatusRanks(application.id()));
            }
            lines << application.appName() + QStringLiteral(": \u2026");
            continue;
        }
        QList<int> ranks;
        for (const KeywordRank &rank : keywords->getAllForApplication(application.id())) {
            ranks.append(rank.rank());
            // The newest check over all listed applications, not one for each line.
            if (!latest || latest->microsSinceEpoch() < rank.checkedAt().microsSinceEpoch()) {
                latest = rank.checkedAt();
            }
        }
        lines << statusLine(application.appName(), ranks);
    }
    if (lines.isEmpty()) {
        lines << statusText("status_no_apps", "Add your app to see its ranks here");
    }
    std::optional<QString> footer;
    if (latest) {
        footer = statusText("status_last_check", "Last check {time}")
                     .replace(QStringLiteral("{time}"), statusTime(latest->toLocal().toQDateTime()));
    }
    // The empty handler drops a failure to set the summary; the next update sends all lines again.
    spawnDetached(platform->setStatusSummary(lines, statusText("status_update_now", "Update Now"), footer),
                  [](std::exception_ptr) {});
}

QCoro::Task<void> MainBloc::requestStatusRanks(QString applicationId)
{
    // The bloc may be gone when the loads return, so alive is tested before a member is touched.
    // The shared pointers keep both services in existence across the awaits.
    auto alive = guard();
    const std::shared_ptr<KeywordService> keywords = AllServices::instance().keywordService;
    const std::shared_ptr<LiveService> live = AllServices::instance().liveService;
    if (!keywords) {
        co_return;
    }
    try {
        auto load = keywords->loadRanksForApplication(applicationId);
        co_await std::move(load);
        if (live) {
            auto cache = live->loadRanksForApplication(applicationId);
            co_await std::move(cache);
        }
    } catch (...) {
        // The line keeps its ellipsis until the ranks are loaded by other means.
        co_return;
    }
    if (alive) {
        _updateStatusSummary();
    }
}
