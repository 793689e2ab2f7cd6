// The version check's tiles: two columns when the dialog is wide enough for two tiles, one when
// it is not; tiles never overlap and fill the width; the first tile starts at the reading side.
// The header's summary once every application is checked, in the singular for one version. The
// run's progress line and tiles while it runs, and its stop when the dialog closes.

#include "resources/widgets/dialogs/version_check_dialog.h"
#include "resources/widgets/tiles/version_check_tile.h"
#include "settings_test_kit.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QTest>

namespace {

QList<Application> apps(int n)
{
    QList<Application> list;
    for (int i = 0; i < n; ++i) {
        Application::Fields f;
        f.id = QStringLiteral("a%1").arg(i);
        f.appId = QString::number(1000 + i);
        f.appName = QStringLiteral("Application %1").arg(i);
        list.append(Application(f));
    }
    return list;
}

} // namespace

// Lets a stubbed store request or wait end when the test says so.
class Gate : public QObject {
    Q_OBJECT
signals:
    void open();
};

class TestVersionCheckGrid : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { settings_test::loadEnglish(); }

    void columnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<int>("columns");
        QTest::newRow("wide") << 900 << false << 2;
        QTest::newRow("wide, right to left") << 900 << true << 2;
        QTest::newRow("just two") << 488 << false << 2;
        QTest::newRow("narrow") << 420 << false << 1;
        QTest::newRow("narrow, right to left") << 420 << true << 1;
    }
    void columnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, rtl);
        QFETCH(int, columns);
        VersionCheckModel model(apps(7));
        VersionTileGrid grid(&model);
        grid.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        grid.resize(width, 2000); // tall enough for every tile: no scroll bar
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(grid.columnCount(), columns);
        const QRect area = grid.viewport()->rect();
        QRect covered;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QRect tile = grid.tileRect(row);
            QVERIFY2(area.contains(tile), qPrintable(QStringLiteral("tile %1 leaves the grid").arg(row)));
            QVERIFY(tile.width() >= 240);
            for (int other = 0; other < row; ++other)
                QVERIFY(!tile.intersects(grid.tileRect(other)));
            covered |= tile;
        }
        QVERIFY(covered.width() >= area.width() - 1); // the tiles fill the width
        // Row order reads from the reading side: the first tile's edge is on that side.
        const QRect first = grid.tileRect(0);
        QCOMPARE(rtl ? first.right() : first.left(), rtl ? area.right() : 0);
        if (columns == 2) {
            QCOMPARE(grid.tileRect(1).top(), first.top());
            QVERIFY(rtl ? grid.tileRect(1).right() < first.left() : grid.tileRect(1).left() > first.right());
        } else {
            QVERIFY(grid.tileRect(1).top() > first.bottom());
        }
    }

    void summaryCountsFoundVersions_data()
    {
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("summary");
        QTest::newRow("none") << 0 << "All applications are up to date";
        QTest::newRow("one") << 1 << "New versions found: 1";
        QTest::newRow("several") << 3 << "New versions found: 3";
    }
    void summaryCountsFoundVersions()
    {
        QFETCH(int, found);
        QFETCH(QString, summary);
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VersionCheckDialog::Hooks hooks;
        hooks.newerVersion = [found](Application app) -> QCoro::Task<std::optional<QString>> {
            if (app.appId().toInt() - 1000 < found)
                co_return QStringLiteral("2.0");
            co_return std::nullopt;
        };
        hooks.createVersion = [](Application) -> QCoro::Task<void> { co_return; };
        hooks.sleep = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
        VersionCheckDialog *dialog = nullptr;
        openBlurDialog([&](DialogScope scope) { return dialog = new VersionCheckDialog(apps(4), hooks, scope); }, &window, true);
        QVERIFY(dialog);
        QVERIFY(settings_test::settle([&] { return !dialog->checkRunning(); }));
        QCOMPARE(dialog->model()->foundCount(), found);
        QCOMPARE(dialog->progressText(), summary);
    }

    void progressAndStopOnClose()
    {
        // Three applications: "0 / 3" at the start, each next tile checking as soon as the one
        // before is done, 4 s between two, "2 / 3" while the third is looked up; closed during
        // the wait, the run stops before the next store request.
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Gate gate;
        QStringList asked;
        QStringList created;
        QList<std::chrono::milliseconds> waits;
        VersionCheckDialog::Hooks hooks;
        hooks.newerVersion = [&](Application app) -> QCoro::Task<std::optional<QString>> {
            asked << app.appId();
            co_await qCoro(&gate, &Gate::open);
            co_return app.appId() == "1001" ? std::optional<QString>("2.0") : std::nullopt;
        };
        hooks.createVersion = [&](Application app) -> QCoro::Task<void> {
            created << app.appId();
            co_return;
        };
        hooks.sleep = [&](std::chrono::milliseconds wait) -> QCoro::Task<void> {
            waits << wait;
            co_await qCoro(&gate, &Gate::open);
        };
        VersionCheckDialog *dialog = nullptr;
        openBlurDialog([&](DialogScope scope) { return dialog = new VersionCheckDialog(apps(3), hooks, scope); }, &window, true);
        QPointer<VersionCheckDialog> alive(dialog);
        auto status = [&](int row) { return dialog->grid()->tile(row)->status(); };
        QVERIFY(settings_test::settle([&] { return asked.size() == 1; }));
        QCOMPARE(dialog->progressText(), QString("0 / 3"));
        QVERIFY(status(0) == VersionCheckStatus::checking);
        QVERIFY(status(1) == VersionCheckStatus::idle);

        emit gate.open(); // the first is up to date; the second shows checking during the wait
        QVERIFY(settings_test::settle([&] { return waits.size() == 1; }));
        QCOMPARE(waits.first(), std::chrono::milliseconds(4000));
        QCOMPARE(dialog->progressText(), QString("1 / 3"));
        QVERIFY(status(0) == VersionCheckStatus::notFound);
        QVERIFY(status(1) == VersionCheckStatus::checking);

        emit gate.open(); // the wait ends: the second is looked up
        QVERIFY(settings_test::settle([&] { return asked.size() == 2; }));
        emit gate.open(); // a newer version: recorded, and the third waits its turn
        QVERIFY(settings_test::settle([&] { return waits.size() == 2; }));
        QCOMPARE(created, QStringList{"1001"});
        QCOMPARE(dialog->progressText(), QString("2 / 3"));
        QVERIFY(status(1) == VersionCheckStatus::found);
        QCOMPARE(dialog->grid()->tile(1)->badgeText(), QString("v2.0"));
        QVERIFY(status(2) == VersionCheckStatus::checking);

        // Closed during the wait: the third application is never asked.
        window.findChild<BlurDialogLayer *>()->dismiss();
        emit gate.open();
        QTest::qWait(50);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(created.size(), 1);
    }
};

QTEST_MAIN(TestVersionCheckGrid)
#include "tst_version_check_grid.moc"
