#include "host/host_runner.h"
#include "host/main_window.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

class TestHostStart : public QObject {
    Q_OBJECT
private slots:
    void showsMainWindowWithTheApplicationInside()
    {
        HostRunner runner;
        runner.start();
        QVERIFY(QTest::qWaitForWindowExposed(runner.window()));
        QCOMPARE(runner.window()->minimumSize(), QSize(960, 600));
        QVERIFY(runner.window()->centralWidget() != nullptr);
        QCOMPARE(runner.window()->centralWidget()->objectName(), QStringLiteral("TallyfoxDeskApp"));
    }

    void executableStartsAndKeepsRunning()
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Its own runtime folder, so a copy already running elsewhere does not take the launch.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // No session bus: the program cannot reach the user's keyring, tray or notifications.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime.filePath(QStringLiteral("no-bus")));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TALLYFOX_BINARY_DIR "/Tallyfox"), {});
        QVERIFY2(process.waitForStarted(5000), qPrintable(process.errorString()));
        // Still running after start-up: it did not crash or quit.
        QVERIFY(!process.waitForFinished(2000));
        QCOMPARE(process.state(), QProcess::Running);
        process.kill();
        process.waitForFinished(5000);
    }
};

QTEST_MAIN(TestHostStart)
#include "tst_host_start.moc"
