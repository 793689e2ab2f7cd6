// tallyfox-standin-backend --port N [--project-id demo-tallyfox] [--data FILE] [--seed-demo]
//                          [--auth-emulator HOST:PORT] [--stores-origin URL]
// Serves the backend's REST API on 127.0.0.1 for the local sandbox, keeping its data in the
// SQLite file FILE (in memory without --data). With --seed-demo the first account that signs in
// finds a demo portfolio in its team, when the data is new. With the Auth emulator's address
// (default: $TALLYFOX_AUTH_EMULATOR) a deleted account's sign-in account is deleted there too.
// With the stand-in store server's origin, picture addresses of any earlier run's store server
// in the answers name that server.
#include "backend/emulator_accounts.h"
#include "backend/demo_seed.h"
#include "backend/standin_backend.h"

#include <QDateTime>
#include <nlohmann/json.hpp>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

// Exits with 2 for an invalid option value checked here and with 1 when the data cannot be opened
// or the port cannot be used. The order matters: the data is opened before the backend is asked
// whether it is new, and the hooks are set before it listens.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallyfox-standin-backend"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in of the Tallyfox backend (in memory, loopback only)"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."), QStringLiteral("N"),
                                  QStringLiteral("0"));
    QCommandLineOption projectOption(QStringLiteral("project-id"), QStringLiteral("Firebase project id of the ID tokens."),
                                     QStringLiteral("id"), QStringLiteral("demo-tallyfox"));
    parser.addOption(portOption);
    parser.addOption(projectOption);
    QCommandLineOption seedOption(QStringLiteral("seed-demo"),
                                  QStringLiteral("Fill the team of the first account that signs in with a demo portfolio."));
    parser.addOption(seedOption);
    QCommandLineOption dataOption(QStringLiteral("data"),
                                  QStringLiteral("Keep the data in this SQLite file (created when missing); in memory without it."),
                                  QStringLiteral("FILE"));
    parser.addOption(dataOption);
    // The environment variable is only the default, so an address on the command line wins over
    // it.
    QCommandLineOption emulatorOption(QStringLiteral("auth-emulator"),
                                      QStringLiteral("Address of the Firebase Auth emulator whose accounts are deleted with an account."),
                                      QStringLiteral("HOST:PORT"), qEnvironmentVariable("TALLYFOX_AUTH_EMULATOR"));
    parser.addOption(emulatorOption);
    QCommandLineOption storesOption(QStringLiteral("stores-origin"),
                                    QStringLiteral("Origin of the stand-in store server (http://127.0.0.1:PORT) that the picture "
                                                   "addresses of earlier runs' store servers are pointed at."),
                                    QStringLiteral("URL"));
    parser.addOption(storesOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The option's default "0" passes this check, while text that is not a number, a negative
    // number or 65536 is refused.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "invalid --port\n");
        return 2;
    }
    standin::StandinBackend backend(parser.value(projectOption));
    if (parser.isSet(dataOption)) {
        // A returned value is the reason for the failure. Stopping here keeps the program from
        // going on in memory when a file was asked for.
        if (const auto failure = backend.openData(parser.value(dataOption))) {
            std::fprintf(stderr, "tallyfox-standin-backend: %s\n", qPrintable(*failure));
            return 1;
        }
    }
    if (parser.isSet(storesOption)) {
        const QUrl stores(parser.value(storesOption));
        if (!stores.isValid() || stores.scheme() != QLatin1String("http") || stores.port() < 0) {
            std::fprintf(stderr, "invalid --stores-origin (http://HOST:PORT)\n");
            return 2;
        }
        backend.setArtworkOrigin(stores.toString(QUrl::RemovePath | QUrl::StripTrailingSlash));
    }
    // With neither option nor environment variable, or with only spaces, no deleter is set.
    if (const QString emulator = parser.value(emulatorOption).trimmed(); !emulator.isEmpty()) {
        backend.setSignInAccountDeleter(standin::emulatorAccountDeleter(emulator, backend.projectId()));
    }
    // Data kept from an earlier run is never seeded again.
    bool seeded = !parser.isSet(seedOption) || !backend.dataIsNew();
    // Runs with a request and its reply, and does its work for the first successful POST to
    // api/v1/auth/sync. It captures backend and seeded by reference; both are locals of main and
    // live until the event loop returns.
    backend.onAnswered = [&backend, &seeded](const standin::HttpRequest &request, const standin::HttpReply &reply) {
        if (seeded || request.method != "POST" || reply.status != 200
            || request.segments != QStringList{QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("auth"), QStringLiteral("sync")}) {
            return;
        }
        // Set before any further request goes through the backend, so that a nested call of this
        // handler returns at once. It stays set when the team list below turns out unusable, so a
        // later sign-in in the same run does not try again.
        seeded = true;
        standin::HttpRequest teams;
        teams.method = "GET";
        teams.rawPath = "/api/v1/teams";
        teams.segments = QStringList{QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("teams")};
        // The list is asked for with the header of the user who just signed in, and the seeding
        // below uses the same one, so both act as that user.
        teams.headers["authorization"] = request.header("authorization");
        const standin::HttpReply list = backend.handle(teams);
        // With exceptions turned off, a body that is not JSON gives a discarded value, which is no
        // array and so ends in the return below.
        const auto parsed = nlohmann::ordered_json::parse(list.body.toStdString(), nullptr, false);
        if (!parsed.is_array() || parsed.empty()) {
            return;
        }
        const auto &id = parsed.front()["id"];
        // dump() is only for ids that are not strings: the number 7 becomes "7", whereas dumping a
        // string would put quotes around it.
        const QString teamId = QString::fromStdString(id.is_string() ? id.get<std::string>() : id.dump());
        int failures = 0;
        // Groups the many writes of the seeding into one transaction. The count comes out through
        // the reference, because it is printed after the call.
        backend.inOneTransaction([&] {
            failures = standin::seedDemoTeam(backend, request.header("authorization"), teamId, QDateTime::currentSecsSinceEpoch());
        });
        std::printf("demo team %s seeded (%d failed requests)\n", qPrintable(teamId), failures);
        // Output to a pipe or file is buffered, so without the flush a program reading it would
        // not see the line until much later.
        std::fflush(stdout);
    };
    // Comes after the data, the deleter and the seeding handler are in place, so the first request
    // already finds them.
    if (!backend.listen(quint16(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // Printed only once listening has succeeded, so a script that starts the server can wait for
    // this line.
    std::printf("tallyfox-standin-backend listening on %s/api/v1 (data %s)\n", qPrintable(backend.origin()),
                parser.isSet(dataOption) ? qPrintable(parser.value(dataOption)) : "in memory");
    std::fflush(stdout);
    return app.exec();
}
