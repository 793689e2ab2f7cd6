#pragma once

// The main window's world for its tests: the stand-in backend behind a scripted front (so a
// test can fail or slow down single routes and read which team each request was for), a fake
// sign-in service whose tokens the stand-in accepts, a fake host, in-memory preferences, and the
// real service registry started on all of it as after a sign-in.

#include "all_services.h"
#include "backend/standin_backend.h"
#include "services/auth/auth_service.h"
#include "services/auth/firebase_app.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/preferences/onboarding_preferences_service.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/portfolio/sync_queue.h"
#include "services/server_communication/base_server_service.h"
#include "support/await.h"
#include "support/closed_port.h"
#include "system/language/app_localizations.h"
#include "support/fake_channel_host.h"
#include "support/fake_firebase_auth.h"
#include "support/fake_id_token.h"
#include "support/in_memory_preference_store.h"
#include "support/scripted_http_server.h"
#include "utils/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>

// The application's resources (translation tables), as the program loads them.
inline void initMainTestAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace maintest {

// Processes events until `done` holds or the limit passes.
inline bool settle(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline void drain(std::chrono::milliseconds span = std::chrono::milliseconds(50))
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < span.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

class Env {
public:
    static constexpr const char *kUid = "user-main";
    static constexpr const char *kEmail = "main@example.com";

    standin::StandinBackend backend;
    testkit::ScriptedHttpServer front;
    testkit::FakeFirebaseAuth firebase;
    testkit::FakeChannelHost host;
    testkit::ScopedPreferenceStore prefs;
    QTemporaryDir queues;

    // "METHOD /path" (path without "/api/v1") answered with 500 while listed.
    QSet<QString> failing;
    // "METHOD /path" answered after this many milliseconds.
    QMap<QString, int> delays;

    struct Seen {
        QString route;  // "GET /folders"
        QString teamId; // the X-Team-Id header
    };
    QList<Seen> seen;

    Env()
    {
        front.setHandler([this](const testkit::RecordedRequest &r) -> std::optional<testkit::ScriptedResponse> {
            QString route = QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
            route.replace(QStringLiteral(" /api/v1"), QStringLiteral(" "));
            route.replace(QStringLiteral("  "), QStringLiteral(" /"));
            seen.append({route, QString::fromUtf8(r.header("X-Team-Id"))});
            testkit::ScriptedResponse answer;
            if (failing.contains(route)) {
                answer = testkit::ScriptedResponse::json(500, R"({"message":"down"})");
            } else {
                const standin::HttpReply reply = backend.handle(toStandin(r));
                answer = testkit::ScriptedResponse::json(reply.status, reply.body);
            }
            if (delays.contains(route)) {
                answer.delayed(std::chrono::milliseconds(delays.value(route)));
            }
            return answer;
        });
        initMainTestAssets();
        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
        testkit::await(FilterPreferencesService::instance().initialize());
        testkit::await(OnboardingPreferencesService::instance().initialize());
        testkit::await(AutoRefreshPreferencesService::instance().initialize());
        firebase.idToken = [](const AuthUser &user) {
            return QString::fromLatin1(testkit::fakeIdToken(user.uid, user.email.value_or(QString())));
        };
        FirebaseApp::setAuthForTesting(&firebase);
        firebase.setSignedIn(AuthUser{QString::fromLatin1(kUid), QString::fromLatin1(kEmail), true, {}});
        qputenv("TALLYFOX_BACKEND_URL", front.baseUrl().toString().toUtf8());
        // The stores' lookups (a new version's automatic metadata) go nowhere rather than out to
        // the real stores: a closed local port refuses them at once.
        const QByteArray nowhere = QStringLiteral("http://127.0.0.1:%1").arg(testkit::closedPort()).toUtf8();
        qputenv("TALLYFOX_ITUNES_BASE", nowhere);
        qputenv("TALLYFOX_PLAY_BASE", nowhere);
        AllServices &services = AllServices::instance();
        services.setMessenger(host.messenger());
        // Each test's own queue of background writes, sending to this test's stand-in.
        services.syncQueue.reset();
        services.syncQueueFolder = queues.path();
    }

    ~Env()
    {
        // Writes handed to the queue go out, and requests still out are answered, while the
        // stand-in is up; torn down under them they would fail, wait and try again past the end
        // of the test.
        AllServices &services = AllServices::instance();
        if (const std::shared_ptr<SyncQueue> queue = services.syncQueue) testkit::await(queue->flush());
        settle([] { return requestsOut() == 0; }, std::chrono::seconds(10));
        drain(std::chrono::milliseconds(30));
        services.syncQueue.reset();
        services.syncQueueFolder.clear();
        qunsetenv("TALLYFOX_BACKEND_URL");
        qunsetenv("TALLYFOX_ITUNES_BASE");
        qunsetenv("TALLYFOX_PLAY_BASE");
        FirebaseApp::setAuthForTesting(nullptr);
    }

    // The registry as after the splash screen of a signed-in user.
    void signIn()
    {
        AllServices &services = AllServices::instance();
        testkit::await(services.initiateAuth());
        testkit::await(services.initiateData());
    }

    // A request of another user straight to the stand-in (to set up teams and invitations).
    Json call(const QByteArray &method, const QString &path, const Json &body, const QString &uid,
              const QString &email, const QString &teamId = QString())
    {
        standin::HttpRequest request;
        request.method = method;
        request.rawPath = ("/api/v1" + path).toUtf8();
        for (const QString &segment : QStringLiteral("/api/v1").append(path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            request.segments << segment;
        }
        request.headers["authorization"] = "Bearer " + testkit::fakeIdToken(uid, email);
        if (!teamId.isEmpty()) {
            request.headers["x-team-id"] = teamId.toUtf8();
        }
        if (!body.is_null()) {
            request.body = QByteArray::fromStdString(body.dump());
            request.headers["content-type"] = "application/json";
        }
        const standin::HttpReply reply = backend.handle(request);
        return reply.body.isEmpty() ? Json() : Json::parse(reply.body.toStdString());
    }

    QStringList routesSeen() const
    {
        QStringList list;
        for (const Seen &s : seen) list << s.route;
        return list;
    }

    // Requests sent and not yet answered (every request goes through a network manager the
    // application object owns).
    static int requestsOut()
    {
        int out = 0;
        for (const QNetworkAccessManager *manager : QCoreApplication::instance()->findChildren<QNetworkAccessManager *>()) {
            for (const QNetworkReply *reply : manager->findChildren<QNetworkReply *>()) {
                out += reply->isFinished() ? 0 : 1;
            }
        }
        return out;
    }

private:
    static standin::HttpRequest toStandin(const testkit::RecordedRequest &r)
    {
        standin::HttpRequest request;
        request.method = r.method;
        request.rawPath = r.rawPath;
        for (const QByteArray &segment : r.rawPath.split('/')) {
            if (!segment.isEmpty()) {
                request.segments << QUrl::fromPercentEncoding(segment);
            }
        }
        const QUrlQuery query(QString::fromUtf8(r.rawQuery));
        for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
            request.query.append({item.first, item.second});
        }
        for (const auto &header : r.headers) {
            request.headers[header.first.toLower()] = header.second;
        }
        request.body = r.body;
        return request;
    }
};

} // namespace maintest
