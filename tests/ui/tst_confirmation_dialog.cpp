/*
 * Checks where dialog surfaces are placed and how a confirmation ends in a plain bool. The
 * placement functions are tested first as pure arithmetic on sizes; later tests compare the real
 * confirmation and loading dialogs with those same functions. Tests that need a calling view start
 * with openWindow, show the dialog from m_view, fetch it from the window's overlay through
 * openConfirmation, act on it and then await the answer. The confirming button gives true, while
 * cancelling, Escape and closing the window give false.
 */
#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/dialogs/loading_dialog.h"
#include "resources/widgets/shared/dialog_placement.h"
#include "resources/widgets/shared/motion.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"
#include "support/await.h"

#include <QApplication>
#include <QTest>

namespace {

// Null when the top layer is of another type; openConfirmation passes that on as null, so callers
// verify its result before using it.
BlurDialogLayer *topDialog(QWidget *window)
{
    return qobject_cast<BlurDialogLayer *>(OverlayHost::of(window)->topLayer());
}

ConfirmationDialog *openConfirmation(QWidget *window)
{
    BlurDialogLayer *layer = topDialog(window);
    return layer ? qobject_cast<ConfirmationDialog *>(layer->content()) : nullptr;
}

} // namespace

class TestConfirmationDialog : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child, so it is valid just until that window is reset.
    QWidget *m_view = nullptr;

    // A view whose leading edge lies 300 from the window's leading edge, in a language of that
    // direction (the dialogs take the interface language's direction).
    void openWindow(Qt::LayoutDirection direction, QSize size = QSize(1000, 700))
    {
        // Set before any dialog is built, because dialogs follow the language and not the window's
        // own direction.
        if (direction == Qt::RightToLeft)
            AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("ar")));
        m_window = std::make_unique<QWidget>();
        m_window->setLayoutDirection(direction);
        m_window->resize(size);
        m_view = new QWidget(m_window.get());
        const int viewWidth = 400;
        // Right to left, the view's right edge must be 300 from the window's right edge. At width
        // 1000 that gives x = 1000 - 300 - 400 = 300, the same place as left to right, so there
        // the two cases differ in direction alone.
        m_view->setGeometry(direction == Qt::LeftToRight ? 300 : size.width() - 300 - viewWidth, 40, viewWidth, 200);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        Motion::setStill(true);
    }
    void cleanup()
    {
        // The window and its dialogs go first, so none of them lives through the change of
        // language.
        m_window.reset();
        AppLocalizations::resetForTests();
    }

    // For the first row, the area starts at 300 + 16 = 316 and is 1000 - 316 - 16 = 668 wide. The
    // surface is centred in it: x = 316 + (668 - 408) / 2 = 446 and y = 16 + (668 - 200) / 2 =
    // 250.
    void placement_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("surface");
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("rect");
        // Centred in the window less the insets.
        QTest::newRow("ltr offset 300") << QSize(1000, 700) << QSize(408, 200) << 300.0 << false
                                        << QRect(316, 16, 668, 668) << QRect(446, 250, 408, 200);
        QTest::newRow("rtl offset 300") << QSize(1000, 700) << QSize(408, 200) << 300.0 << true
                                        << QRect(16, 16, 668, 668) << QRect(146, 250, 408, 200);
        // Without an offset the gap of 16 remains on both sides: 800 - 32 = 768.
        QTest::newRow("no offset") << QSize(800, 600) << QSize(200, 100) << 0.0 << false << QRect(16, 16, 768, 568)
                                   << QRect(300, 250, 200, 100);
        // A wider margin leaves the leading gap at 16.
        QTest::newRow("margin 40") << QSize(800, 600) << QSize(200, 100) << 100.0 << false
                                   << QRect(116, 40, 644, 520) << QRect(338, 250, 200, 100);
        // Mirrored, the margin of 40 is on the left and the offset plus 16 on the right, so x = 40
        // + (644 - 200) / 2 = 262.
        QTest::newRow("rtl margin 40") << QSize(800, 600) << QSize(200, 100) << 100.0 << true
                                       << QRect(40, 40, 644, 520) << QRect(262, 250, 200, 100);
        // A narrow rest: the surface moves towards the leading side but stays whole in the window.
        QTest::newRow("ltr narrow rest") << QSize(700, 600) << QSize(408, 200) << 400.0 << false
                                         << QRect(416, 16, 268, 568) << QRect(276, 200, 408, 200);
        // Centring would give 16 + (268 - 408) / 2 = -54, so x is held at the margin of 16. In the
        // row before, centring gives 346 and x is held at 700 - 16 - 408 = 276.
        QTest::newRow("rtl narrow rest") << QSize(700, 600) << QSize(408, 200) << 400.0 << true
                                         << QRect(16, 16, 268, 568) << QRect(16, 200, 408, 200);
        // A window narrower than the surface shrinks the surface to the window less both margins.
        QTest::newRow("ltr tiny window") << QSize(300, 600) << QSize(408, 200) << 220.0 << false
                                         << QRect(236, 16, 48, 568) << QRect(16, 200, 268, 200);
        // The surface shrinks to 300 - 32 = 268 and fills the space between the margins, so the
        // direction no longer matters.
        QTest::newRow("rtl tiny window") << QSize(300, 600) << QSize(408, 200) << 220.0 << true
                                         << QRect(16, 16, 48, 568) << QRect(16, 200, 268, 200);
        // Height is limited in the same way: 150 - 32 = 118, starting at the top margin.
        QTest::newRow("too tall") << QSize(800, 150) << QSize(200, 300) << 0.0 << false << QRect(16, 16, 768, 118)
                                  << QRect(300, 16, 200, 118);
    }
    void placement()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, surface);
        QFETCH(double, offset);
        QFETCH(bool, rtl);
        QFETCH(QRect, area);
        QFETCH(QRect, rect);
        const Qt::LayoutDirection dir = rtl ? Qt::RightToLeft : Qt::LeftToRight;
        // The area's top serves as the margin argument, since the offset acts horizontally and the
        // top inset is the margin itself: 16, or 40 in the margin rows.
        QCOMPARE(dialogInsetArea(window, offset, dir, area.top()), area);
        QCOMPARE(dialogSurfaceRect(window, surface, offset, dir, area.top()), rect);
    }

    void offsetOfTheCallingView_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }
    void offsetOfTheCallingView()
    {
        QFETCH(bool, rtl);
        openWindow(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(horizontalOffsetOf(m_view), 300.0);
        auto task = ConfirmationDialog::show(m_view, "Remove keyword", "It goes from every country.", "Remove");
        ConfirmationDialog *dialog = openConfirmation(m_window.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->horizontalOffset(), 300.0);
        // The surface keeps 316 free on the leading side and at least 16 on the trailing one.
        const QRect surface = dialog->surface()->geometry();
        // Uses the surface's actual size, so the check covers its position and does not depend on
        // fonts or text length.
        const QRect expected = dialogSurfaceRect(m_window->size(), surface.size(), 300, m_window->layoutDirection());
        QCOMPARE(surface, expected);
        if (rtl)
            QVERIFY(surface.right() + 1 <= 1000 - 316);
        else
            QVERIFY(surface.left() >= 316);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(testkit::await(std::move(task)), false);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm") << "confirm" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("window closed") << "close window" << false;
    }
    void answers()
    {
        QFETCH(QString, action);
        QFETCH(bool, answer);
        openWindow(Qt::LeftToRight);
        auto task = ConfirmationDialog::show(m_view, "Delete", "Sure?", "Delete");
        ConfirmationDialog *dialog = openConfirmation(m_window.get());
        QVERIFY(dialog);
        if (action == "confirm")
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        else if (action == "cancel")
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (action == "escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            m_window.reset();
        QCOMPARE(testkit::await(std::move(task)), answer);
    }

    void clickBesideKeepsItOpen()
    {
        openWindow(Qt::LeftToRight);
        bool settled = false;
        // Starts as true so that the final false proves the coroutine wrote it.
        bool answer = true;
        // The lambda takes parameters instead of captures: the temporary closure dies at the end
        // of this statement, while parameters live on in the coroutine frame. The two references
        // still need their variables to outlive the task.
        auto task = [](QWidget *view, bool &done, bool &out) -> QCoro::Task<void> {
            out = co_await ConfirmationDialog::show(view, "Delete", "Sure?", "Delete");
            done = true;
        }(m_view, settled, answer);
        ConfirmationDialog *dialog = openConfirmation(m_window.get());
        QVERIFY(dialog);
        // On the veil beside the surface, and on the dialog view outside its surface.
        QTest::mouseClick(topDialog(m_window.get()), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(dialog->width() - 20, dialog->height() - 20));
        // Gives the event loop time to deliver a wrongly triggered close before the flag is
        // checked.
        QTest::qWait(20);
        QVERIFY(!settled);
        QVERIFY(openConfirmation(m_window.get()) == dialog);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        testkit::await(std::move(task));
        QVERIFY(settled);
        QCOMPARE(answer, false);
    }

    void confirmIsRedInBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void confirmIsRedInBothThemes()
    {
        QFETCH(bool, dark);
        // Set before the dialog is built, so its button takes its colours from this theme from the
        // start.
        CurrentTheme::instance().set(ThemeData::build(dark ? ThemeData::Brightness::dark : ThemeData::Brightness::light,
                                                      QColor(0x7B, 0x6F, 0xEE)));
        ConfirmationDialog dialog("Delete", "Sure?", "Delete", 0);
        dialog.resize(800, 600);
        // Qualified because ConfirmationDialog::show, which opens a dialog for a view, hides the
        // inherited member.
        dialog.QWidget::show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.confirmButton()->fill(), CurrentTheme::instance().colors().red);
        const QImage shot = dialog.confirmButton()->grab().toImage();
        // Taken 4 pixels from the left edge at half height, to meet the button's fill and not its
        // label. The check above covers the colour property, this one the painted result.
        const QColor centre = shot.pixelColor(4, shot.height() / 2);
        const QColor red = CurrentTheme::instance().colors().red;
        QVERIFY2(std::abs(centre.red() - red.red()) < 8 && std::abs(centre.green() - red.green()) < 8,
                 qPrintable(centre.name()));
    }

    void narrowWindowKeepsTheButtonsInside()
    {
        // With the view at 300, just 520 - 316 - 16 = 188 pixels remain beside it, so the surface
        // has to move towards the leading side to keep its buttons visible.
        openWindow(Qt::LeftToRight, QSize(520, 500));
        auto task = ConfirmationDialog::show(m_view, "Delete", "Sure?", "Delete");
        ConfirmationDialog *dialog = openConfirmation(m_window.get());
        QVERIFY(dialog);
        // A widget's own geometry is relative to its parent, hence the mapping to window
        // coordinates.
        const QRect inWindow(dialog->confirmButton()->mapTo(m_window.get(), QPoint(0, 0)), dialog->confirmButton()->size());
        QVERIFY2(QRect(QPoint(0, 0), m_window->size()).contains(inWindow), qPrintable(QString::number(inWindow.right())));
        dialog->cancelButton()->setFocus();
        // Answers by keyboard: Space presses the button that has the focus.
        QTest::keyClick(dialog->cancelButton(), Qt::Key_Space);
        QCOMPARE(testkit::await(std::move(task)), false);
    }

    void loadingDialogUsesTheSamePlacement()
    {
        openWindow(Qt::RightToLeft);
        const LoadingDialog::Handle handle = LoadingDialog::show(m_view);
        auto *dialog = qobject_cast<LoadingDialog *>(handle->content());
        QVERIFY(dialog);
        QCOMPARE(dialog->card()->geometry(),
                 dialogSurfaceRect(m_window->size(), dialog->card()->size(), 300, Qt::RightToLeft));
        LoadingDialog::close(handle);
    }
};

QTEST_MAIN(TestConfirmationDialog)
#include "tst_confirmation_dialog.moc"
