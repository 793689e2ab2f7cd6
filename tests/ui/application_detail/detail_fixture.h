#pragma once

// The detail screen's state machine over the data services and the stand-in backend: one team,
// one application with seeded ranks, refresh services whose fields the tests set, the platform
// client on a fake host, an in-memory preference store and a scripted save dialog.

#include "backend/standin_backend.h"
#include "resources/widgets/dialogs/dialog_services.h"
#include "routes/application_detail/application_detail_bloc.h"
#include "services/portfolio/data_services_fixture.h"
#include "services/export/file_save_dialog.h"
#include "services/platform/mac_platform_service.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "support/await.h"
#include "support/fake_channel_host.h"
#include "support/fake_id_token.h"
#include "support/in_memory_preference_store.h"

#include <QTemporaryDir>

namespace detailtest {

// Answers the save dialog from a script: a path (given the extension as the real dialog does),
// or nothing (cancelled).
class ScriptedSaveDialog final : public FileSaveDialog {
public:
    // The scripted choice, used for each call until changed; while it is empty, the dialog counts
    // as cancelled.
    std::optional<QString> answer;
    QStringList titles;
    QStringList suggested;

    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName, QString extension) override
    {
        titles << title;
        suggested << suggestedName;
        if (!answer) co_return std::nullopt;
        // An answer of "out" with the extension csv becomes "out.csv", so tests can leave the
        // extension off.
        co_return pathWithExtension(*answer, extension);
    }
};

struct Seed {
    QString keyword;
    QString country;
    int rank = 0;
};

// Arguments of one request to start a manual refresh. onlyKeywords is empty when the refresh was
// not limited to certain keywords.
struct StartCall {
    std::optional<QStringList> onlyKeywords;
    std::optional<QString> country;
};

// Members are destroyed in reverse order, so the data services go before the backend they talk to.
// Keep backend declared first.
struct Fixture {
    standin::StandinBackend backend;
    std::unique_ptr<testkit::DataServices> data;
    testkit::FakeChannelHost host;
    std::shared_ptr<MacPlatformService> platform;
    ManualRefreshService manual;
    AutoRefreshService autoRefresh;
    testkit::ScopedPreferenceStore prefs;
    FilterPreferencesService filters;
    ScriptedSaveDialog saveDialog;
    QList<StartCall> starts;
    // Read through a callback at the moment of the check, so a test can change the role after the
    // bloc has loaded. owner works the same way for deleting.
    bool edit = true;
    bool owner = true;
    int changedCalls = 0;

    Fixture()
    {
        // Nothing below can work without the backend, so the run is aborted here instead of
        // failing later with unrelated errors.
        if (!backend.listen()) qFatal("stand-in backend did not start");
        data = std::make_unique<testkit::DataServices>(backend.origin());
        data->session.token = QString::fromLatin1(testkit::fakeIdToken(QStringLiteral("user-1"), QStringLiteral("u1@example.com")));
        // The user starts without a team; the team is created first and then switched to by the id
        // that the creation returns.
        data->session.teamId.reset();
        const Team team = testkit::await(data->teams->createTeam(QStringLiteral("Alpha")));
        testkit::await(data->teams->switchTeam(team.id()));
        platform = std::make_shared<MacPlatformService>(host.messenger());
        testkit::await(filters.initialize());
    }

    // Returns the application as the service stored it. Use its id for seeding and events, since
    // none is set here.
    Application addApp(QStringList countries, QString appId = QStringLiteral("123"))
    {
        Application::Fields f;
        f.appId = appId;
        f.appName = QStringLiteral("My App: Pro!");
        f.countries = countries;
        f.createdAt = Timestamp::now();
        return testkit::await(data->applications->addToTeam(Application(f)));
    }

    // Tracks and saves ranks on the backend (the detail screen loads them itself).
    void seed(const Application &app, const QList<Seed> &seeds)
    {
        QList<TeamTrackedKeywordService::KeywordPair> pairs;
        JsonList maps;
        for (const Seed &s : seeds) {
            // Each seed yields a tracked pair and a rank map. makeId builds the rank's id from
            // application, keyword and country, so the same keyword in two countries gives two
            // ranks.
            pairs.append({app.id(), s.country, s.keyword});
            KeywordRank::Fields f;
            f.id = KeywordRank::makeId(app.id(), s.keyword, s.country);
            f.applicationId = app.id();
            f.keyword = s.keyword;
            f.country = s.country;
            f.rank = s.rank;
            f.popularity = 40;
            f.difficulty = 30;
            f.checkedAt = Timestamp::now();
            maps.push_back(KeywordRank(f).toMap());
        }
        // The keywords are tracked before their ranks are saved. With no seeds the rank request is
        // left out.
        testkit::await(data->tracked->trackKeywordsBulk(pairs));
        if (!maps.empty()) testkit::await(data->rankEndpoint->saveBulk(maps));
    }

    ApplicationDetailServices services()
    {
        ApplicationDetailServices s;
        s.keywords = data->lend(data->keywords);
        s.live = data->lend(data->live);
        s.applications = data->lend(data->applications);
        s.versions = data->lend(data->versions);
        s.tracked = data->lend(data->tracked);
        s.rankEndpoint = data->rankEndpoint;
        s.competitorEndpoint = data->competitorEndpoint;
        s.platform = platform;
        s.manualRefresh = &manual;
        s.autoRefresh = &autoRefresh;
        s.filters = &filters;
        s.saveDialog = &saveDialog;
        s.canEdit = [this] { return edit; };
        s.canDelete = [this] { return owner; };
        // Records the request and starts nothing. Tests play the refresh themselves by setting the
        // fields of manual and emitting its changes().
        s.startManualRefresh = [this](const Application &, std::optional<QStringList> only, std::optional<QString> c) {
            starts.append({only, c});
        };
        // Looks the dialog services up when called, so the ones current at that moment are used.
        s.fetchMetadata = [](QString appId, StorePlatform platform, QString country) {
            return DialogServices::current().fetchFullMetadata(std::move(appId), platform, std::move(country));
        };
        return s;
    }

    // The returned bloc has not been asked to load: the caller adds an
    // InitialApplicationDetailEvent for that.
    std::unique_ptr<ApplicationDetailBloc> bloc(const Application &app,
                                                ApplicationDetailViewMode tab = ApplicationDetailViewMode::keywords)
    {
        return std::make_unique<ApplicationDetailBloc>(app, [this] { ++changedCalls; }, services(), tab);
    }
};

// Every state kind a state machine emits, in order.
struct StateLog {
    QList<ApplicationDetailState> states;
    explicit StateLog(ApplicationDetailBloc *bloc)
    {
        // Copies the state inside the signal, so quick successive states are all kept. The
        // connection holds this log's address, so the log must not be moved or copied while the
        // bloc can emit.
        QObject::connect(bloc, &BlocBase::stateChanged, bloc, [this, bloc] { states << bloc->state(); });
    }
    QList<ApplicationDetailState::Kind> kinds() const
    {
        QList<ApplicationDetailState::Kind> k;
        for (const auto &s : states) k << s.kind;
        return k;
    }
    int count(ApplicationDetailState::Kind kind) const { return int(kinds().count(kind)); }
    bool has(ApplicationDetailState::Kind kind) const { return count(kind) > 0; }
};

inline bool waitFor(const std::function<bool()> &done) { return testkit::settle(done); }
// A fixed wait, for checking that something does not happen; waitFor() suits outcomes that are
// expected.
inline void spin() { testkit::drain(std::chrono::milliseconds(50)); }

inline QStringList rowIds(const QList<KeywordRankDisplayRow> &rows)
{
    QStringList ids;
    for (const auto &r : rows) ids << r.keyword() + u':' + r.country();
    // Sorted, so comparisons do not depend on the order in which the rows are displayed.
    ids.sort();
    return ids;
}

} // namespace detailtest
