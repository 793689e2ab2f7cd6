/*
 * Checks what a version check tile shows for each status and when its running bar keeps the frame
 * ticker going. The table test builds a fresh tile per row and reads its badge and status text;
 * the animation test drives one tile through its life and watches the ticker, a single instance
 * that outlives the tile.
 */
#include "resources/widgets/pieces/frame_ticker.h"
#include "resources/widgets/tiles/version_check_tile.h"
#include "system/extensions/build_context_extension.h"

#include <QTest>

#include <memory>

// Lets the enum travel through a test data column, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(VersionCheckStatus)

class TestVersionCheckTile : public QObject {
    Q_OBJECT
private slots:
    void statuses_data()
    {
        QTest::addColumn<VersionCheckStatus>("status");
        QTest::addColumn<QString>("foundVersion");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("text");
        QTest::newRow("idle") << VersionCheckStatus::idle << "2.0" << "" << "\u2013";
        // The rows other than "found" also carry a version, so an empty badge there shows that the
        // status decides, not a missing version.
        QTest::newRow("checking") << VersionCheckStatus::checking << "2.0" << "" << "";
        QTest::newRow("found with version") << VersionCheckStatus::found << "2.0.1" << "v2.0.1" << "version_check_status_found";
        // A null QString stands for no version and becomes nullopt in the test body.
        QTest::newRow("found without version") << VersionCheckStatus::found << QString() << "" << "version_check_status_found";
        QTest::newRow("up to date") << VersionCheckStatus::notFound << "2.0" << "" << "version_check_status_up_to_date";
        QTest::newRow("error") << VersionCheckStatus::error << "2.0" << "" << "version_check_status_error";
    }
    void statuses()
    {
        QFETCH(VersionCheckStatus, status);
        QFETCH(QString, foundVersion);
        QFETCH(QString, badge);
        QFETCH(QString, text);
        VersionCheckTile tile(QStringLiteral("Tallyfox"), std::nullopt, status,
                              foundVersion.isNull() ? std::nullopt : std::optional<QString>(foundVersion), StorePlatform::ios);
        QCOMPARE(tile.badgeText(), badge);
        // Only texts that start with "version_" are translation keys; the dash and the empty text
        // are compared as they stand.
        QCOMPARE(tile.statusText(), text.startsWith(QLatin1String("version_")) ? translate(text) : text);
    }

    void textForms()
    {
        QCOMPARE(toString(VersionCheckStatus::idle), QStringLiteral("VersionCheckStatus.idle"));
        QCOMPARE(toString(VersionCheckStatus::notFound), QStringLiteral("VersionCheckStatus.notFound"));
    }

    void theRunningBarAnimatesOnlyWhileChecking()
    {
        auto tile = std::make_unique<VersionCheckTile>(QStringLiteral("Tallyfox"), std::nullopt, VersionCheckStatus::checking,
                                                       std::nullopt, StorePlatform::android);
        QVERIFY(!FrameTicker::instance().isRunning());
        tile->show();
        QVERIFY(FrameTicker::instance().isRunning());
        tile->setStatus(VersionCheckStatus::found, QStringLiteral("3.1"));
        QVERIFY(!FrameTicker::instance().isRunning());
        tile->setStatus(VersionCheckStatus::checking);
        QVERIFY(FrameTicker::instance().isRunning());
        // Destroying the tile in the middle of a check must stop the ticker too.
        tile.reset();
        QVERIFY(!FrameTicker::instance().isRunning());
    }
};

QTEST_MAIN(TestVersionCheckTile)
#include "tst_version_check_tile.moc"
