#include "resources/widgets/progress/worker_panel.h"
#include "services/refresh/auto_refresh_service.h"
#include "system/theme/current_theme.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// The panel's frame is drawn from a small frame whose middle row and column stretch to the box's
// size: whatever the size and direction, it must come out as the frame drawn whole.
class TestWorkerPanelFrame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AutoRefreshService::instance().isRunning = true; }
    void cleanupTestCase() { AutoRefreshService::instance().isRunning = false; }

    void stretchedFrameMatchesTheWholeFrame_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QSize>("size");
        QTest::newRow("tall, left to right") << Qt::LeftToRight << QSize(216, 731);
        QTest::newRow("tall, right to left") << Qt::RightToLeft << QSize(216, 640);
        QTest::newRow("lower than the corners") << Qt::RightToLeft << QSize(216, 80);
    }
    void stretchedFrameMatchesTheWholeFrame()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QSize, size);
        QWidget window;
        window.setLayoutDirection(direction);
        auto *panel = new WorkerPanel(WorkerPanelSources{}, &window);
        QVERIFY(panel->animationValue() == 1.0); // shown at once: a refresh runs
        panel->setFixedSize(size);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QWidget *card = panel->findChild<QWidget *>(QStringLiteral("WorkerPanelCard"));
        QVERIFY(card);
        const QRect box = card->parentWidget()->geometry();
        QVERIFY(box.height() == size.height());

        QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        panel->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags()); // the panel alone, no children
        // Twice: the second paint uses the frame kept from the first.
        drawn.fill(Qt::transparent);
        panel->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());

        QImage whole(size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            // Everything outside the box is the handle's strip, in the window background.
            const QRect handle = QRegion(panel->rect()).subtracted(box).boundingRect();
            QPainter p(&whole);
            p.setClipRect(box);
            p.translate(box.topLeft());
            paintWorkerPanelFrame(p, box.size(), QRectF(card->geometry()), direction == Qt::RightToLeft);
            p.resetTransform();
            p.setClipping(false);
            p.fillRect(handle, CurrentTheme::instance().colors().background);
        }
        QCOMPARE(drawn, whole);
    }
};

QTEST_MAIN(TestWorkerPanelFrame)
#include "tst_worker_panel_frame.moc"
