#pragma once

// What the main window's benchmarks share: a large team written into the stand-in backend
// through its own routes, the backend and the stand-in stores on a thread of their own (so their
// work is not counted on the window's event loop), and a signed-in program world (fake sign-in
// whose tokens the stand-in accepts, in-memory preferences, a fake host).

#include "all_services.h"
#include "backend/standin_backend.h"
#include "services/auth/firebase_app.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/preferences/onboarding_preferences_service.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "store_standin_server.h"
#include "support/await.h"
#include "support/fake_channel_host.h"
#include "support/fake_firebase_auth.h"
#include "support/fake_id_token.h"
#include "support/in_memory_preference_store.h"
#include "system/language/app_localizations.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

inline void initBenchAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace mainbench {

using Json = nlohmann::ordered_json;

inline constexpr const char *kUid = "bench-user";
inline constexpr const char *kEmail = "bench@example.com";

struct TeamShape {
    int applications = 300;
    int folders = 40;
    int ranks = 50000;
    // Ranks checked the day before (a refresh checks them); the others were checked an hour ago.
    int staleRanks = 0;
};

// Answers one request of the benchmark's user straight from the backend (no network).
inline Json call(standin::StandinBackend &backend, const QByteArray &method, const QString &path, const Json &body,
                 const QString &teamId = QString())
{
    standin::HttpRequest request;
    request.method = method;
    request.rawPath = QByteArray("/api/v1") + path.toUtf8();
    request.segments = QString::fromUtf8(request.rawPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    request.headers["authorization"] =
        "Bearer " + testkit::fakeIdToken(QString::fromLatin1(kUid), QString::fromLatin1(kEmail));
    if (!teamId.isEmpty()) request.headers["x-team-id"] = teamId.toUtf8();
    if (!body.is_null()) {
        request.body = QByteArray::fromStdString(body.dump());
        request.headers["content-type"] = "application/json";
    }
    const standin::HttpReply reply = backend.handle(request);
    return reply.body.isEmpty() ? Json() : Json::parse(reply.body.toStdString(), nullptr, false);
}

inline QString timeText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODateWithMs);
}

// The user's own team (made at the first sync) filled with the shape's folders, applications
// and ranks (spread evenly over the applications, five countries each). Returns the team id.
inline QString seedTeam(standin::StandinBackend &backend, const TeamShape &shape)
{
    call(backend, "POST", QStringLiteral("/auth/sync"), Json::object());
    const Json teams = call(backend, "GET", QStringLiteral("/teams"), Json());
    if (!teams.is_array() || teams.empty() || !teams.front()["id"].is_string()) return QString();
    const QString teamId = QString::fromStdString(teams.front()["id"].get<std::string>());
    const char *categories[] = {"myApps", "clients", "competitors", "research"};
    const char *countries[] = {"us", "gb", "de", "fr", "jp"};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Ranks that are not meant to be stale were checked today, even just after midnight.
    const qint64 checkedToday =
        std::min(now, std::max(now - 3600, QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch() + 1));
    for (int i = 0; i < shape.folders; ++i) {
        call(backend, "POST", QStringLiteral("/folders"),
             Json{{"id", QStringLiteral("bench-folder-%1").arg(i).toStdString()},
                  {"name", QStringLiteral("Folder %1").arg(i + 1).toStdString()},
                  {"category", categories[i % 3]},
                  {"sort_order", i + 1},
                  {"is_expanded", i % 2 == 0}},
             teamId);
    }
    int ranksLeft = shape.ranks;
    int staleLeft = shape.staleRanks;
    for (int i = 0; i < shape.applications; ++i) {
        const bool android = i % 4 == 3;
        const QString appId = android ? QStringLiteral("com.bench.app%1").arg(i) : QString::number(500000000 + i);
        Json body{{"app_id", appId.toStdString()},
                  {"app_name", QStringLiteral("Application %1").arg(i + 1).toStdString()},
                  {"bundle_id", appId.toStdString()},
                  {"icon_url", ""},
                  {"created_at", timeText(now - 90 * 86400 + i * 60).toStdString()},
                  {"countries", Json::array({"us", "gb", "de", "fr", "jp"})},
                  {"category", categories[i % 3]},
                  {"sort_order", i + 1},
                  {"folder_id", i % 3 == 0 ? Json(QStringLiteral("bench-folder-%1").arg((i / 3) % shape.folders).toStdString())
                                           : Json()},
                  {"platform", android ? "android" : "ios"}};
        const Json added = call(backend, "POST", QStringLiteral("/teams/%1/applications").arg(teamId), body, teamId);
        if (!added.is_object() || !added.contains("id")) continue;
        const std::string applicationId = added["id"].get<std::string>();
        const int count = ranksLeft / (shape.applications - i);
        ranksLeft -= count;
        Json tracked = Json::array();
        Json ranks = Json::array();
        for (int k = 0; k < count; ++k) {
            const std::string keyword = QStringLiteral("keyword %1 of %2").arg(k / 5).arg(i).toStdString();
            const char *country = countries[k % 5];
            const int rank = (k * 37 + i * 11) % 260; // above 200 counts as not ranked
            const bool stale = staleLeft > 0 && i % 3 == 0 && k < 10;
            if (stale) --staleLeft;
            tracked.push_back(Json{{"application_id", applicationId}, {"keyword", keyword}, {"country", country}});
            ranks.push_back(Json{{"id", applicationId + ':' + keyword + ':' + country},
                                 {"application_id", applicationId},
                                 {"keyword", keyword},
                                 {"country", country},
                                 {"rank", rank > 200 ? 0 : rank},
                                 {"popularity", 5 + (k * 13) % 90},
                                 {"difficulty", 10 + (k * 7) % 80},
                                 {"relevance", 50},
                                 {"change", (k % 7) - 3},
                                 {"checked_at", timeText(stale ? now - 86400 : checkedToday).toStdString()},
                                 {"competitor_app_ids", Json::array()},
                                 {"change24h", (k % 7) - 3},
                                 {"change7d", (k % 11) - 5},
                                 {"change28d", (k % 13) - 6},
                                 {"is_new_entry24h", false},
                                 {"is_new_entry7d", k % 50 == 0},
                                 {"is_new_entry28d", k % 25 == 0},
                                 {"is_dropped24h", false},
                                 {"is_dropped7d", false},
                                 {"is_dropped28d", k % 40 == 0}});
        }
        call(backend, "POST", QStringLiteral("/teams/%1/tracked-keywords/bulk").arg(teamId), Json{{"keywords", tracked}},
             teamId);
        call(backend, "POST", QStringLiteral("/keyword-ranks"), ranks, teamId);
    }
    return teamId;
}

// The stand-in backend and stores served from a thread of their own.
class StandinThread {
public:
    StandinThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        run([this] {
            backend = new standin::StandinBackend();
            backend->listen();
            stores = new StoreStandinServer();
            stores->listen();
        });
    }
    ~StandinThread()
    {
        run([this] {
            delete stores;
            delete backend;
        });
        m_thread.quit();
        m_thread.wait();
    }
    // Runs `work` on the thread and waits for it.
    void run(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }

    standin::StandinBackend *backend = nullptr;
    StoreStandinServer *stores = nullptr;

private:
    QThread m_thread;
    QObject m_context;
};

// The program as after its splash screen would start it, signed in as the benchmark's user.
class SignedIn {
public:
    testkit::FakeFirebaseAuth firebase;
    testkit::FakeChannelHost host;
    testkit::ScopedPreferenceStore prefs;

    SignedIn()
    {
        initBenchAssets();
        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
        testkit::await(FilterPreferencesService::instance().initialize());
        testkit::await(OnboardingPreferencesService::instance().initialize());
        testkit::await(AutoRefreshPreferencesService::instance().initialize());
        firebase.idToken = [](const AuthUser &user) {
            return QString::fromLatin1(testkit::fakeIdToken(user.uid, user.email.value_or(QString())));
        };
        FirebaseApp::setAuthForTesting(&firebase);
        firebase.setSignedIn(AuthUser{QString::fromLatin1(kUid), QString::fromLatin1(kEmail), true, {}});
        AllServices::instance().setMessenger(host.messenger());
    }
    ~SignedIn() { FirebaseApp::setAuthForTesting(nullptr); }

    // What the splash screen runs before it opens the main window.
    void startServices()
    {
        AllServices &services = AllServices::instance();
        testkit::await(services.initiateAuth());
        testkit::await(services.initiateData());
    }
};

// Processes events until `done` holds or the limit passes.
inline bool settle(const std::function<bool()> &done, int limitMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The process's peak resident memory in MB (VmHWM), 0 when unknown.
inline double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

// Notes the gaps between the ticks of a 1 ms timer on the calling thread's event loop while it
// runs, and reports them as counters.
class StallMeter {
public:
    StallMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_gaps.push_back(m_sinceTick.nsecsElapsed() / 1e6);
            m_sinceTick.restart();
        });
    }
    void start()
    {
        m_sinceTick.start();
        m_ticker.start();
    }
    void stop() { m_ticker.stop(); }
    void report(benchmark::State &state)
    {
        std::sort(m_gaps.begin(), m_gaps.end());
        state.counters["ticks"] = double(m_gaps.size());
        state.counters["longest_stall_ms"] = m_gaps.empty() ? 0 : m_gaps.back();
        state.counters["p99_ms"] = m_gaps.empty() ? 0 : m_gaps[std::min(m_gaps.size() - 1, m_gaps.size() * 99 / 100)];
        state.counters["over_16ms"] = double(std::count_if(m_gaps.begin(), m_gaps.end(), [](double g) { return g > 16; }));
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    std::vector<double> m_gaps;
};

} // namespace mainbench
