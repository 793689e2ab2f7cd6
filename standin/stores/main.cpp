// tallyfox-standin-stores --port N [--fixtures DIR] [--fail-with STATUS]
// Serves the iTunes search and lookup and the App Store search hints from fixture files on
// 127.0.0.1, for the local sandbox.
#include "store_standin_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Exits with 2 for an unusable option value and 1 when the port cannot be had, so a calling script
// can tell the two apart; otherwise the exit code is the event loop's.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallyfox-standin-stores"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in store server for the Tallyfox sandbox and tests"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    QCommandLineOption fixturesOption(QStringLiteral("fixtures"), QStringLiteral("Fixture folder."), QStringLiteral("DIR"),
                                      StoreStandinServer::defaultFixturesDir());
    QCommandLineOption failOption(QStringLiteral("fail-with"),
                                  QStringLiteral("Answer every store request with this status (a store that is down), "
                                                 "e.g. 503."),
                                  QStringLiteral("STATUS"));
    parser.addOption(portOption);
    parser.addOption(fixturesOption);
    parser.addOption(failOption);
    // Ends the process itself after `--help` or an unknown option.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The upper bound matters because the port is narrowed to 16 bits below, where 65536 would
    // turn into 0 and ask for any free port.
    if (!ok || port > 65535) {
        QTextStream(stderr) << "invalid port: " << parser.value(portOption) << '\n';
        return 2;
    }
    // 0 stands for "option not given"; it lies outside the accepted 100 to 599, so it cannot be
    // typed by mistake.
    int failWith = 0;
    if (parser.isSet(failOption)) {
        failWith = parser.value(failOption).toInt(&ok);
        if (!ok || failWith < 100 || failWith > 599) {
            QTextStream(stderr) << "invalid status: " << parser.value(failOption) << '\n';
            return 2;
        }
    }
    StoreStandinServer server(parser.value(fixturesOption));
    server.setFailureStatus(failWith);
    if (!server.listen(quint16(port))) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    // `Qt::endl` flushes, so a process reading this output through a pipe gets the address before
    // the event loop starts.
    QTextStream(stdout) << "listening on " << server.baseUrl().toString() << Qt::endl;
    return app.exec();
}
