// The host's own speed:
//  - showNotification: how long the platform channel's handler takes while the notification
//    daemon never answers (a name owner on a private session bus that swallows every call);
//  - start-up: from starting a fresh process to the main window being shown (the process
//    builds the host and the application library offscreen, without network).
#include "host/host_runner.h"
#include "utils/preference_store.h"
#include "host/mac_platform.h"
#include "host/main_window.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <cstring>

namespace {

// Takes every call to its path and never answers.
class SilentDaemon : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

QProcess *g_bus = nullptr;
QString g_busAddress;

bool startPrivateBus()
{
    g_bus = new QProcess;
    g_bus->start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!g_bus->waitForStarted(5000) || !g_bus->waitForReadyRead(5000))
        return false;
    g_busAddress = QString::fromUtf8(g_bus->readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", g_busAddress.toUtf8());
    return true;
}

void BM_ShowNotificationWhileTheDaemonNeverAnswers(benchmark::State &state)
{
    static SilentDaemon silent;
    QDBusConnection daemon = QDBusConnection::connectToBus(g_busAddress, QStringLiteral("silent-daemon"));
    daemon.registerService(QStringLiteral("org.freedesktop.Notifications"));
    daemon.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &silent);

    QTemporaryDir dir;
    SettingsPreferenceStore settings(dir.filePath(QStringLiteral("host.ini")));
    MainWindow window(&settings);
    MacPlatform::Environment env;
    env.preferences = &settings;
    env.sessionBus = QDBusConnection::sessionBus();
    env.systemBus = QDBusConnection(QStringLiteral("no-system-bus"));
    env.trayAvailable = [] { return false; };
    MacPlatform platform(&window, std::move(env));
    const channel::MethodCall call{QStringLiteral("showNotification"),
                                   channel::Value{{"title", "Rank changes"}, {"body", "fox tally: 12 → 4"}}};
    for (auto _ : state) {
        channel::Reply reply = platform.handle(call);
        benchmark::DoNotOptimize(reply);
    }
    // Let the queued calls leave, then drop them with the connection.
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ShowNotificationWhileTheDaemonNeverAnswers)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(5);

// One fresh process per iteration: the time from its start to its main window being exposed.
void BM_StartToWindowShown(benchmark::State &state)
{
    QTemporaryDir home;
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        child.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-child")});
        bool shown = false;
        while (child.waitForReadyRead(10000)) {
            if (child.readAll().contains("shown")) {
                shown = true;
                break;
            }
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        child.kill();
        child.waitForFinished(5000);
        if (!shown) {
            state.SkipWithError("the child never showed its window");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartToWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The child of BM_StartToWindowShown: the host's start-up, reporting when the window is exposed.
class ExposeProbe : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && !m_told) {
            m_told = true;
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
        }
        return false;
    }

private:
    bool m_told = false;
};

int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyfox"));
    QApplication::setOrganizationName(QStringLiteral("Morvale"));
    HostRunner runner;
    ExposeProbe probe;
    runner.window()->winId();  // create the native window so its events can be watched
    runner.window()->windowHandle()->installEventFilter(&probe);
    runner.start();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--start-child") == 0)
        return runChild(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!startPrivateBus()) {
        std::fputs("dbus-daemon did not start\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bus->kill();
    g_bus->waitForFinished(5000);
    return 0;
}
