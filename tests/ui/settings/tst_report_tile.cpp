// A report row works out its own height: the list sees a fixed height, so the row must grow and
// shrink with what it shows and with the width it is given, and never cut its last line.

#include "resources/widgets/shared/liquid_glass_toggle.h"
#include "resources/widgets/shared/elided_text_label.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/themed_label.h"
#include "routes/settings/widgets/reports/report_subscription_tile.h"
#include "settings_test_kit.h"

#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

ReportSubscription subscription(const QString &error, int recipients)
{
    ReportSubscription::Fields f;
    f.id = QStringLiteral("r1");
    f.weekday = 3;
    for (int i = 0; i < recipients; ++i)
        f.recipients.append(QStringLiteral("person%1@example.com").arg(i));
    if (!error.isEmpty())
        f.lastError = error;
    return ReportSubscription(f);
}

// Every visible part of the row lies inside it.
bool allInside(ReportSubscriptionTile *tile)
{
    // The casts give the braced list a single element type, which its deduction needs.
    for (QWidget *part : {static_cast<QWidget *>(tile->summaryLabel()), static_cast<QWidget *>(tile->metaLabel()),
                          static_cast<QWidget *>(tile->errorLabel()), static_cast<QWidget *>(tile->editAction())}) {
        // isVisibleTo(tile) leaves out a part that is hidden inside the tile, whose old geometry
        // would say nothing about the row.
        if (!part->isVisibleTo(tile))
            continue;
        // The part may sit in a nested widget, so its origin is mapped to the tile's coordinates
        // before the two rectangles are compared.
        const QRect inTile(part->mapTo(tile, QPoint(0, 0)), part->size());
        if (!tile->rect().contains(inTile))
            return false;
    }
    return true;
}

} // namespace

// A test feeds its tile through setData: the report, a time zone, whether the user may edit,
// whether a request is running, one more flag that stays false here, and the actions. The tests
// that measure heights put the tile in a column of a taller host and call settleLayout() after a
// change, because a height read earlier could still be the old one.
class TestReportTile : public QObject {
    Q_OBJECT

    // Delivers the layout requests and resizes that a change leaves behind.
    static void settleLayout()
    {
        // One pass is not enough: a new width rewraps a text, the text asks for another height,
        // and that posts a further layout request to the parent. Five rounds are a fixed bound for
        // this chain.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

private slots:
    void initTestCase() { settings_test::loadEnglish(); }

    // Qt Test runs the test of the same name once for each row added here; QFETCH finds a column
    // by its name and type, so both must match.
    void heightFollowsContentAndWidth_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("narrowWidth");
        QTest::newRow("no error") << QString() << 320;
        QTest::newRow("long error") << QStringLiteral("The Slack workspace refused the message because the channel "
                                                      "was archived; choose another channel or ask an administrator "
                                                      "to restore it before the next run.")
                                    << 300;
    }
    // Measures the tile plain at 640, again with the row's error, then narrowed, and finally back
    // at the start. The last comparison shows that no height is left over from the error or the
    // narrow width.
    void heightFollowsContentAndWidth()
    {
        QFETCH(QString, error);
        QFETCH(int, narrowWidth);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *tile = new ReportSubscriptionTile;
        column->addWidget(tile);
        // The stretch takes the rest of the host's 900 pixels, so the tile's height comes from its
        // content and not from the space on offer.
        column->addStretch(1);
        host.resize(640, 900);
        host.show();
        tile->setData(subscription({}, 1), QStringLiteral("UTC"), true, false, false, {});
        settleLayout();
        const int plain = tile->height();
        // Guards the comparisons below: with a collapsed tile they would compare meaningless
        // heights.
        QVERIFY(plain > 40);
        QVERIFY(allInside(tile));

        tile->setData(subscription(error, 1), QStringLiteral("UTC"), true, false, false, {});
        settleLayout();
        const int withError = tile->height();
        // Without an error the same data has been set twice, which must leave the height exactly
        // as it was.
        if (error.isEmpty())
            QCOMPARE(withError, plain);
        else
            QVERIFY(withError > plain);
        QVERIFY(allInside(tile));

        // Only the width changes here and setData is not called, so the resize alone has to bring
        // the new height.
        host.resize(narrowWidth, 900);
        settleLayout();
        QVERIFY(tile->height() > withError); // the texts wrap onto more lines
        QVERIFY(allInside(tile));

        host.resize(640, 900);
        tile->setData(subscription({}, 1), QStringLiteral("UTC"), true, false, false, {});
        settleLayout();
        QCOMPARE(tile->height(), plain);
    }

    // A summary beyond two lines and an error beyond three end their last line in an ellipsis;
    // every line shown fits in the label (none is cut at the top or the bottom).
    void longTextsEndInAnEllipsis()
    {
        // The fields are filled by hand because subscription() sets neither a channel nor a
        // webhook hint.
        ReportSubscription::Fields f;
        f.id = QStringLiteral("r1");
        f.channel = ReportChannel::slack;
        f.slackWebhookHint = QStringLiteral("#growth-team-weekly-rankings-and-keyword-movements-for-every-application");
        f.lastError = QStringLiteral("The Slack workspace refused the message because the channel was archived; choose "
                                     "another channel or ask an administrator of the workspace to restore it, then send "
                                     "a test message from this row to check the connection again before the next run.");
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *tile = new ReportSubscriptionTile;
        column->addWidget(tile);
        column->addStretch(1);
        host.resize(320, 900);
        host.show();
        tile->setData(ReportSubscription(f), QStringLiteral("UTC"), true, false, false, {});
        settleLayout();
        const QString ellipsis(QChar(0x2026));
        for (auto [label, lines] : {std::pair{tile->summaryLabel(), 2}, std::pair{tile->errorLabel(), 3}}) {
            const QStringList shown = label->displayedLines();
            QCOMPARE(shown.size(), lines);
            QVERIFY2(shown.last().endsWith(ellipsis), qPrintable(shown.last()));
            // displayedLines() tells which lines were chosen, not whether they have room, so the
            // label's real height is checked against what its present width needs.
            QVERIFY(label->height() >= label->heightForWidth(label->width()));
        }
        QVERIFY(allInside(tile));
    }

    void switchByRoleAndBusy_data()
    {
        QTest::addColumn<bool>("mayEdit");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("takesInput");
        QTest::addColumn<double>("opacity");
        QTest::newRow("editor") << true << false << true << 1.0;
        QTest::newRow("editor, request running") << true << true << false << 0.6;
        // A viewer's switch ignores the click but keeps full opacity; the dimming to 0.6 marks a
        // running request.
        QTest::newRow("viewer") << false << false << false << 1.0;
    }
    void switchByRoleAndBusy()
    {
        QFETCH(bool, mayEdit);
        QFETCH(bool, busy);
        QFETCH(bool, takesInput);
        QFETCH(double, opacity);
        ReportSubscriptionTile tile;
        QList<bool> toggled;
        ReportSubscriptionTile::Actions actions;
        actions.onToggle = [&](bool on) { toggled << on; };
        tile.setData(subscription({}, 1), QStringLiteral("UTC"), mayEdit, busy, false, actions);
        tile.resize(600, 120);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        QTest::mouseClick(tile.enableSwitch(), Qt::LeftButton);
        // subscription() leaves the enabled field at its default, which is on, so a click that is
        // taken reports false, the value asked for. A switch that takes no input must leave the
        // list empty.
        QCOMPARE(toggled, takesInput ? QList<bool>{false} : QList<bool>{});
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(tile.enableSwitch()->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), opacity);
    }

    void recipientsShowAfterTheSummaryIsRestedOn()
    {
        MotionOverride moving({.still = false});
        ReportSubscriptionTile tile;
        tile.setData(subscription({}, 2), QStringLiteral("UTC"), true, false, false, {});
        tile.resize(600, 120);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        // The event goes straight to the label, so the test does not depend on where the real
        // pointer is.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(tile.summaryLabel(), &enter);
        // Together with the next wait this sets a window: no tip 250 ms after the pointer enters,
        // and a tip within about a second after that.
        QTest::qWait(250);
        QVERIFY(!QToolTip::isVisible()); // not yet: the application's wait is not this one
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 1000);
        QVERIFY(QToolTip::text().contains(QStringLiteral("person0@example.com")));
        QVERIFY(QToolTip::text().contains(QStringLiteral("person1@example.com")));
        // One address a line, never the markup that joins them as text.
        QCOMPARE(QToolTip::text(), QStringLiteral("person0@example.com\nperson1@example.com"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tile.summaryLabel(), &leave);
        QTRY_VERIFY(!QToolTip::isVisible());
    }
};

// Supplies main() with an application object and runs the private slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestReportTile)
#include "tst_report_tile.moc"
