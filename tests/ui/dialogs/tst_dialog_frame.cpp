// Where a dialog's card stands: over the content area beside the anchor, mirrored right
// to left, centred without an anchor, and still whole in a window too narrow for it.

#include "resources/widgets/dialogs/dialog_frame.h"

#include <QTest>
#include <QVBoxLayout>

class TestDialogFrame : public QObject {
    Q_OBJECT
private slots:
    void placesTheCard_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("anchor");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("cardWidth");
        // Filling: anchor + 16 on the leading side, the margin elsewhere.
        QTest::newRow("fill ltr") << QSize(1280, 860) << 200.0 << 16 << 0 << false << 216 << 1048;
        QTest::newRow("fill rtl") << QSize(1280, 860) << 200.0 << 16 << 0 << true << 16 << 1048;
        // A fixed width centred in the area; a margin of 40 leaves the leading gap at 16.
        QTest::newRow("fixed ltr margin 40") << QSize(1280, 860) << 200.0 << 40 << 480 << false << 488 << 480;
        QTest::newRow("fixed rtl margin 40") << QSize(1280, 860) << 200.0 << 40 << 480 << true << 312 << 480;
        QTest::newRow("no anchor: centred") << QSize(1280, 860) << 0.0 << 16 << 420 << false << 430 << 420;
        QTest::newRow("no anchor rtl: centred") << QSize(1280, 860) << 0.0 << 16 << 420 << true << 430 << 420;
        // A narrow rest keeps the card at its minimum width (the content's 300, the card's margins
        // of 20 and its 1-pixel border), moved towards the leading side.
        QTest::newRow("fill narrow ltr") << QSize(500, 600) << 400.0 << 16 << 0 << false << 142 << 342;
        QTest::newRow("fill narrow rtl") << QSize(500, 600) << 400.0 << 16 << 0 << true << 16 << 342;
        // A window narrower than the card shrinks it to the window less both margins.
        QTest::newRow("fixed tiny window") << QSize(400, 600) << 200.0 << 40 << 480 << false << 40 << 320;
    }
    void placesTheCard()
    {
        QFETCH(QSize, window);
        QFETCH(double, anchor);
        QFETCH(int, margin);
        QFETCH(int, width);
        QFETCH(bool, rtl);
        QFETCH(int, x);
        QFETCH(int, cardWidth);
        DialogFrame frame(DialogScope(), DialogFrame::Placement{anchor, margin, width});
        auto *content = new QWidget;
        content->setMinimumWidth(300);
        content->setFixedHeight(100);
        frame.body()->addWidget(content);
        frame.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        frame.resize(window);
        frame.relayout();
        const QRect card = frame.card()->geometry();
        QCOMPARE(card.x(), x);
        QCOMPARE(card.width(), cardWidth);
        if (width == 0) {
            // Filling: the full height less the margins.
            QCOMPARE(card.top(), margin);
            QCOMPARE(card.height(), window.height() - 2 * margin);
        } else {
            // As high as the content (100, the card's margins of 18 and its border), centred vertically.
            QCOMPARE(card.height(), 138);
            QVERIFY(std::abs(card.center().y() - window.height() / 2) <= 1);
        }
    }
};

QTEST_MAIN(TestDialogFrame)
#include "tst_dialog_frame.moc"
