/*
 * Checks how toasts are cut to length, typed, closed and placed in a window. A toast is started
 * either through ToastService, which reaches the window by way of the installed presenter, or
 * directly on the window's ToastLayer; in both cases the layer's list of toasts is then inspected.
 * The presenter is installed once before the tests, while the window is made anew for each one.
 * Long toast lifetimes keep the list stable while it is examined.
 */
#include "resources/widgets/shared/elided_text_label.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/toast_host.h"
#include "utils/toast_service.h"

#include <QApplication>
#include <QTest>

class TestToasts : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_window;

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        // Has to come before the first ToastService call, since the service tests expect their
        // messages to turn up in the window's ToastLayer.
        WidgetToastPresenter::install();
    }
    void init()
    {
        Motion::setStill(true); // toasts stay an hour; only the auto-close test shortens one
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void fiveLinesShowThreeAndAnEllipsis()
    {
        ToastService service;
        // Five explicit lines exceed the limit of three, so the third displayed line must end in
        // the ellipsis character U+2026.
        service.showError("one\ntwo\nthree\nfour\nfive", m_window.get());
        ToastLayer *layer = ToastLayer::of(m_window.get());
        QCOMPARE(layer->toasts().size(), 1);
        const QStringList lines = layer->toasts().first()->messageLabel()->displayedLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("one"));
        QVERIFY2(lines.at(2).endsWith(QChar(0x2026)), qPrintable(lines.at(2)));
    }

    void longSingleParagraphIsCutToo()
    {
        ToastLayer *layer = ToastLayer::of(m_window.get());
        // 200 times "word " without the last space is 999 characters and no line break, so here
        // the three lines come from wrapping alone.
        ToastWidget *toast = layer->addToast(ToastColorType::warning, QString("word ").repeated(200).trimmed());
        const QStringList lines = toast->messageLabel()->displayedLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(2).endsWith(QChar(0x2026)));
        QVERIFY(toast->width() < m_window->width());
    }

    void shortMessageHasNoEllipsis()
    {
        ToastLayer *layer = ToastLayer::of(m_window.get());
        ToastWidget *toast = layer->addToast(ToastColorType::success, "Saved");
        QCOMPARE(toast->messageLabel()->displayedLines(), QStringList{"Saved"});
    }

    void closeMarkClosesOnlyItsToast()
    {
        ToastService service;
        service.showError("first", m_window.get());
        service.showSuccess("second", m_window.get());
        ToastLayer *layer = ToastLayer::of(m_window.get());
        QCOMPARE(layer->toasts().size(), 2);
        ToastWidget *first = layer->toasts().at(0);
        // The pointer to the first toast is not used after this click, as closing takes that toast
        // out of the layer.
        QTest::mouseClick(first->closeMark(), Qt::LeftButton);
        QCOMPARE(layer->toasts().size(), 1);
        QCOMPARE(layer->toasts().first()->message(), QStringLiteral("second"));
        QCOMPARE(layer->toasts().first()->type(), ToastColorType::success);
    }

    void toastsCloseOnTheirOwnTimers()
    {
        ToastLayer *layer = ToastLayer::of(m_window.get());
        {
            // The toast must take its lifetime when it is added: the first gets 30 ms although the
            // override ends with this block, and the second gets the long one again.
            MotionOverride shortLived({.toastLifetimeMs = 30});
            layer->addToast(ToastColorType::error, "goes away");
        }
        layer->addToast(ToastColorType::success, "stays");
        QTRY_COMPARE(layer->toasts().size(), 1);
        QCOMPARE(layer->toasts().first()->message(), QStringLiteral("stays"));
    }

    void placedAtTheBottomCentreAboveOtherLayers()
    {
        ToastService service;
        // This call names no type, and the check below pins success as the default.
        service.show(m_window.get(), "hello");
        ToastLayer *layer = ToastLayer::of(m_window.get());
        QCOMPARE(layer->toasts().first()->type(), ToastColorType::success);
        const QRect g = layer->geometry();
        // QRect::center() rounds to whole pixels, hence the tolerance of one.
        QVERIFY(std::abs(g.center().x() - m_window->width() / 2) <= 1);
        // QRect::bottom() is top + height - 1, so one is added to get the true edge: 600 - 24 =
        // 576.
        QCOMPARE(g.bottom() + 1, m_window->height() - 24);
        // A dialog pushed later still lies under the toasts.
        auto *other = new OverlayLayer(m_window.get());
        OverlayHost::of(m_window.get())->push(other);
        // childAt() returns the child visible at that point; if it were the new layer, the layer
        // would be covering the toasts.
        QCOMPARE(m_window->childAt(g.center()) == other, false);
        // The layer has to follow the resize by itself, keeping its distance of 24 from the new
        // lower edge: 500 - 24 = 476.
        m_window->resize(700, 500);
        QCOMPARE(layer->geometry().bottom() + 1, 500 - 24);
    }

    void noContextNoToast()
    {
        ToastService service;
        // The first call gives no context and the second a plain QObject that belongs to no
        // window; neither may put a layer on the test's window.
        service.showError("nothing");
        QObject notAWidget;
        service.showError("nothing", &notAWidget);
        auto *host = OverlayHost::of(m_window.get());
        QVERIFY(host->layers().isEmpty());
    }
};

QTEST_MAIN(TestToasts)
#include "tst_toasts.moc"
