/*
 * Drives blur dialogs and the loading dialog in a real window, checking both the result a caller
 * receives and the pixels and geometry on screen. A builder lambda calls smallDialog, which copies
 * the DialogScope out, so the test can close or dismiss the dialog from outside and then await the
 * task for its std::optional result. Escape, dismissal and the loss of the window end in nullopt,
 * while a close with a fitting value delivers that value. The 800 by 600 window is rebuilt around
 * each test, so no overlay layer carries over to the next.
 */
#include "resources/widgets/dialogs/loading_dialog.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/dialog_placement.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/spinner.h"
#include "support/await.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

namespace {

// A content sized to itself, with a field that takes the focus.
QWidget *smallDialog(DialogScope scope, DialogScope *out)
{
    // The copy refers to the same dialog as the original, which is what lets a test act on it
    // after the builder has returned. A null out is accepted.
    if (out)
        *out = scope;
    auto *w = new QWidget;
    w->setFixedSize(200, 100);
    auto *field = new QLineEdit(w);
    // The Escape test finds the focused field by this name.
    field->setObjectName("field");
    return w;
}

} // namespace

class TestBlurDialog : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_window;

private slots:
    void initTestCase()
    {
        // Resources linked in from a static library need this explicit registration before
        // anything looks them up.
        Q_INIT_RESOURCE(assets);
        Motion::setStill(true);
    }
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_window->show();
        // Key events and focus checks need a window that is really shown; if this fails in init(),
        // Qt Test skips the test function.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void completesWithTheClosingValue()
    {
        DialogScope scope;
        auto task = showBlurDialog<int>([&](DialogScope s) { return smallDialog(s, &scope); }, m_window.get());
        // Already open here, so the builder has run before showBlurDialog returns and scope is
        // filled without any event processing.
        QVERIFY(scope.isOpen());
        QCOMPARE(OverlayHost::of(m_window.get())->layers().size(), 1);
        scope.close(42);
        scope.close(7); // only the first close counts
        QCOMPARE(testkit::await(std::move(task)), std::optional<int>(42));
        // Polled, because the layer may leave the host's list later than the result arrives.
        QTRY_VERIFY(OverlayHost::of(m_window.get())->layers().isEmpty());
    }

    // A QString cannot become the QSize the task promises. The caller then gets nullopt instead of
    // a default-built QSize, so a mismatch looks the same as a dismissal.
    void valueOfAnotherTypeGivesNothing()
    {
        DialogScope scope;
        auto task = showBlurDialog<QSize>([&](DialogScope s) { return smallDialog(s, &scope); }, m_window.get());
        scope.close(QStringLiteral("text"));
        QCOMPARE(testkit::await(std::move(task)), std::nullopt);
    }

    void escapeDismissesWhenAllowed()
    {
        DialogScope scope;
        // With a bool result, nullopt keeps a dismissal apart from an explicit answer of false.
        auto task = showBlurDialog<bool>([&](DialogScope s) { return smallDialog(s, &scope); }, m_window.get());
        // The first field has the focus; Escape travels up to the layer.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && focus->objectName() == "field");
        QTest::keyClick(focus, Qt::Key_Escape);
        QCOMPARE(testkit::await(std::move(task)), std::nullopt);
    }

    void escapeIgnoredWhenNotDismissible()
    {
        DialogScope scope;
        auto task = showBlurDialog<bool>([&](DialogScope s) { return smallDialog(s, &scope); }, m_window.get(), false);
        // Sent straight to the layer, so no child can swallow the key first and the refusal is the
        // layer's own.
        QTest::keyClick(scope.layer(), Qt::Key_Escape);
        QVERIFY(scope.isOpen());
        scope.close(true);
        QCOMPARE(testkit::await(std::move(task)), std::optional<bool>(true));
    }

    void clickBesideTheDialogLeavesItOpen()
    {
        DialogScope scope;
        bool clickedBelow = false;
        // Covers 400..499 by 300..399 in the window, so the click at (450, 350) lies over its
        // middle and far from the 200 by 100 dialog in the leading top corner.
        auto *below = new QWidget(m_window.get());
        below->setGeometry(400, 300, 100, 100);
        below->show();
        struct Catcher : QObject {
            bool *flag;
            explicit Catcher(bool *f) : flag(f) {}
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::MouseButtonPress)
                    *flag = true;
                // Returning false lets the event go on to its receiver; the filter just records
                // that a press arrived.
                return false;
            }
        } catcher(&clickedBelow);
        below->installEventFilter(&catcher);
        auto task = showBlurDialog<int>([&](DialogScope s) { return smallDialog(s, &scope); }, m_window.get());
        QTest::mouseClick(scope.layer(), Qt::LeftButton, {}, QPoint(450, 350));
        QVERIFY(scope.isOpen());
        QVERIFY(!clickedBelow);
        scope.dismiss();
        QCOMPARE(testkit::await(std::move(task)), std::nullopt);
    }

    void windowGoneGivesNothing()
    {
        DialogScope scope;
        auto task = showBlurDialog<int>([&](DialogScope s) { return smallDialog(s, &scope); }, m_window.get());
        // Destroys the window while the task is still pending. The awaiting caller must be resumed
        // all the same, or it would wait forever for a dialog that no longer exists.
        m_window.reset();
        QCOMPARE(testkit::await(std::move(task)), std::nullopt);
    }

    void contentPlacedFromTheLeadingCorner()
    {
        DialogScope scope;
        m_window->setLayoutDirection(Qt::RightToLeft);
        auto task = showBlurDialog<int>([&](DialogScope s) { return smallDialog(s, &scope); }, m_window.get());
        // In a right-to-left window the leading corner is the top right one: 800 - 200 = 600 for
        // the left edge.
        QCOMPARE(scope.layer()->content()->geometry(), QRect(600, 0, 200, 100));
        scope.dismiss();
        testkit::await(std::move(task));
    }

    void backdropIsTheWindowHalvedAndBlurred()
    {
        // A black left half on a white window: the backdrop keeps both sides in place and
        // softens only the edge between them.
        QPalette white;
        white.setColor(QPalette::Window, Qt::white);
        m_window->setPalette(white);
        m_window->setAutoFillBackground(true);
        auto *dark = new QWidget(m_window.get());
        QPalette black;
        black.setColor(QPalette::Window, Qt::black);
        dark->setPalette(black);
        // A child widget paints no background of its own by default, so without this the left half
        // would stay white.
        dark->setAutoFillBackground(true);
        dark->setGeometry(0, 0, 400, 600);
        dark->show();
        const QImage backdrop = dialogBackdrop(m_window.get());
        // Half of 800 by 600. The edge at window column 400 therefore falls between backdrop
        // columns 199 and 200, and row 150 is the middle row.
        QCOMPARE(backdrop.size(), QSize(400, 300));
        const auto grey = [&](int x) { return qGray(backdrop.pixel(x, 150)); };
        // Columns 5 and 190 lie on the black side, 395 and 210 on the white one. Being 10 columns
        // from the edge is already enough to keep the plain colour, which bounds how far the blur
        // may spread.
        QVERIFY(grey(5) <= 2);
        QVERIFY(grey(190) <= 2);
        QVERIFY(grey(395) >= 253);
        QVERIFY(grey(210) >= 253);
        for (int x : {199, 200})
            QVERIFY2(grey(x) > 20 && grey(x) < 235, qPrintable(QString::number(grey(x))));
        // Strictly rising greys show a gradual transition across the edge, not a single mixed
        // column.
        QVERIFY(grey(198) < grey(199) && grey(199) < grey(200) && grey(200) < grey(201));

        // The layer shows it stretched to the window under the half-black veil, also after the
        // window grew.
        DialogScope scope;
        auto task = showBlurDialog<int>([&](DialogScope s) { return smallDialog(s, &scope); }, m_window.get());
        // The first size equals the current one and checks the initial state; the second makes the
        // layer follow a resize, which is why its size is polled.
        for (const QSize size : {QSize(800, 600), QSize(1000, 700)}) {
            m_window->resize(size);
            QTRY_COMPARE(scope.layer()->size(), size);
            const QImage shown = scope.layer()->grab().toImage();
            // Both samples sit 20 pixels from the bottom, clear of the dialog content at the top.
            const QRgb left = shown.pixel(20, size.height() - 20);
            const QRgb right = shown.pixel(size.width() - 20, size.height() - 20);
            QVERIFY2(qGray(left) <= 2, qPrintable(QString::number(left, 16)));
            // White under a half-black veil gives about 255 / 2 = 127. Full alpha shows that the
            // layer paints the backdrop itself, since grab() renders the layer without the window
            // behind it.
            QVERIFY2(std::abs(qRed(right) - 127) <= 2 && std::abs(qBlue(right) - 127) <= 2 && qAlpha(right) == 255,
                     qPrintable(QString::number(right, 16)));
        }
        scope.dismiss();
        testkit::await(std::move(task));
    }

    // Stacks a loading dialog between two ordinary ones, so a close that simply removed the top
    // layer would hit the wrong dialog.
    void loadingDialogClosesOnlyItself()
    {
        auto *view = new QWidget(m_window.get());
        view->setGeometry(300, 0, 500, 600);
        view->show();
        DialogScope below;
        auto belowTask = showBlurDialog<int>([&](DialogScope s) { return smallDialog(s, &below); }, m_window.get());
        const LoadingDialog::Handle handle = LoadingDialog::show(view);
        QVERIFY(handle);
        DialogScope above;
        auto aboveTask = showBlurDialog<int>([&](DialogScope s) { return smallDialog(s, &above); }, m_window.get());
        QCOMPARE(OverlayHost::of(m_window.get())->layers().size(), 3);

        // Not dismissible by Escape.
        QTest::keyClick(handle.data(), Qt::Key_Escape);
        QVERIFY(!handle->isFinished());

        LoadingDialog::close(handle);
        QVERIFY(above.isOpen());
        QVERIFY(below.isOpen());
        // Checked without polling: a closed loading layer leaves the list at once, although the
        // object behind the handle may live a little longer.
        QCOMPARE(OverlayHost::of(m_window.get())->layers().size(), 2);
        LoadingDialog::close(handle); // already closed: nothing happens
        QTRY_VERIFY(!handle);
        // By now the handle is null, so this covers a close after the layer's deletion, unlike the
        // call before it.
        LoadingDialog::close(handle);
        QVERIFY(above.isOpen());
        above.close(1);
        below.close(2);
        QCOMPARE(testkit::await(std::move(aboveTask)), std::optional<int>(1));
        QCOMPARE(testkit::await(std::move(belowTask)), std::optional<int>(2));
    }

    void loadingDialogInset_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QRect>("view");
        // Measured from the window's leading edge, which is why both rows expect 300 although the
        // views lie at different x positions.
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("cardCentreX");
        // Left to right: the view starts at 300, so the card is centred in 316..784.
        QTest::newRow("ltr") << false << QRect(300, 0, 500, 600) << 300.0 << 550;
        // Right to left: the view ends 300 from the right edge; the card is centred in 16..484.
        QTest::newRow("rtl") << true << QRect(0, 0, 500, 600) << 300.0 << 250;
    }
    void loadingDialogInset()
    {
        QFETCH(bool, rtl);
        QFETCH(QRect, view);
        QFETCH(double, offset);
        QFETCH(int, cardCentreX);
        // The dialogs take the interface language's direction.
        if (rtl)
            AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("ar")));
        // Runs on every way out, including the early return of a failed check, so Arabic cannot
        // leak into later tests.
        auto restore = qScopeGuard([] { AppLocalizations::resetForTests(); });
        m_window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *caller = new QWidget(m_window.get());
        caller->setGeometry(view);
        caller->show();
        QCOMPARE(horizontalOffsetOf(caller), offset);
        const LoadingDialog::Handle handle = LoadingDialog::show(caller);
        auto *dialog = qobject_cast<LoadingDialog *>(handle->content());
        QVERIFY(dialog);
        // The dialog itself fills the window; the inset applies to the card inside it.
        QCOMPARE(dialog->geometry(), m_window->rect());
        // QRect::center() rounds down: a 260 wide card at 420 spans 420..679 and reports 549, one
        // less than the expected 550.
        QVERIFY(std::abs(dialog->card()->geometry().center().x() - cardCentreX) <= 1);
        QCOMPARE(dialog->card()->width(), 260);
        QVERIFY(dialog->findChild<Spinner *>());
        QCOMPARE(dialog->findChild<QLabel *>("loadingText")->text(), translate(QStringLiteral("auth_loading")));
        QCOMPARE(dialog->horizontalOffset(), offset);
        LoadingDialog::close(handle);
    }
};

QTEST_MAIN(TestBlurDialog)
#include "tst_blur_dialog.moc"
