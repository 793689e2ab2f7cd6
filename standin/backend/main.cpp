// tallyfox-standin-backend --port N [--project-id demo-tallyfox]
// Serves the backend's REST API in memory on 127.0.0.1 for the local sandbox.
#include "backend/standin_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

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
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "invalid --port\n");
        return 2;
    }
    standin::StandinBackend backend(parser.value(projectOption));
    if (!backend.listen(quint16(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("tallyfox-standin-backend listening on %s/api/v1\n", qPrintable(backend.origin()));
    std::fflush(stdout);
    return app.exec();
}
