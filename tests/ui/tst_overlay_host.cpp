// The overlay host keeps one watch per layer: pushing a layer again neither warns nor doubles the
// notice when the layer goes away, and that notice already shows the host without the layer.
#include "resources/widgets/shared/overlay_host.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

} // namespace

class TestOverlayHost : public QObject {
    Q_OBJECT
private slots:
    void pushedAgainLayerIsWatchedOnce()
    {
        QWidget window;
        window.resize(400, 300);
        OverlayHost *host = OverlayHost::of(&window);
        auto *layer = new OverlayLayer;

        g_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        host->push(layer);
        host->push(layer); // brought to the top again
        qInstallMessageHandler(previous);
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('\n'))));
        QCOMPARE(host->layers().size(), 1);
        QCOMPARE(layer->geometry(), QRect(0, 0, 400, 300));

        QSignalSpy changes(host, &OverlayHost::layersChanged);
        qsizetype layersAtNotice = -1;
        connect(host, &OverlayHost::layersChanged, this, [&] { layersAtNotice = host->layers().size(); });
        delete layer;
        QCOMPARE(changes.count(), 1);
        QCOMPARE(layersAtNotice, 0);
        QVERIFY(host->layers().isEmpty());
        QCOMPARE(host->topLayer(), nullptr);
    }
};

QTEST_MAIN(TestOverlayHost)
#include "tst_overlay_host.moc"
