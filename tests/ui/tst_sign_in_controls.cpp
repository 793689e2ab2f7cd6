/*
 * Qt Test cases that build the sign-in widgets one at a time, drive them with synthetic mouse and
 * key events, and compare colours, sizes, texts and callback counts with fixed expectations. Each
 * private slot is a case of its own, except that a slot ending in _data fills a table which its
 * namesake reads back row by row with QFETCH. The theme is shared state: CurrentTheme is a
 * singleton that several cases set and none restores. A case that checks theme colours therefore
 * sets its theme before it builds the widget.
 */
#include "resources/widgets/auth/auth_card.h"
#include "resources/widgets/auth/auth_link.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "system/theme/current_theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

class TestSignInControls : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first case, so the compiled-in assets are registered before any widget
    // is built. When resources sit in a static library the linker can drop their automatic
    // registration; this call forces it.
    void initTestCase() { Q_INIT_RESOURCE(assets); }

    // Both brightnesses, with and without an action. With one, the fill is the accent and the text
    // white on either theme. Without one, the fill is a faint overlay, white at alpha 20 of 255
    // (about 8%) on dark and black at 15 (about 6%) on light, and the text has alpha 60 (about
    // 24%).
    void pillButton_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("foreground");
        const QColor accent(0x7B, 0x6F, 0xEE);
        QTest::newRow("enabled dark") << true << true << accent << QColor(Qt::white);
        QTest::newRow("enabled light") << false << true << accent << QColor(Qt::white);
        QTest::newRow("disabled dark") << true << false << QColor(255, 255, 255, 20) << QColor(255, 255, 255, 60);
        QTest::newRow("disabled light") << false << false << QColor(0, 0, 0, 15) << QColor(0, 0, 0, 60);
    }
    void pillButton()
    {
        QFETCH(bool, dark);
        QFETCH(bool, withAction);
        QFETCH(QColor, fill);
        QFETCH(QColor, foreground);
        CurrentTheme::instance().set(ThemeData::build(dark ? ThemeData::Brightness::dark : ThemeData::Brightness::light,
                                                      QColor(0x7B, 0x6F, 0xEE)));
        int presses = 0;
        // Stays empty in the disabled rows. The missing action alone is what disables the button
        // here; setEnabled() is not called.
        std::function<void()> action;
        if (withAction)
            action = [&] { ++presses; };
        LiquidGlassPillButton button("Sign in", action, QColor(0x7B, 0x6F, 0xEE));
        button.resize(button.sizeHint());
        button.show();
        QCOMPARE(button.height(), 30);
        QCOMPARE(button.fillColor(), fill);
        QCOMPARE(button.foregroundColor(), foreground);
        QCOMPARE(button.cursor().shape(), withAction ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(presses, withAction ? 1 : 0);
        // Loading changes the look only.
        button.setLoading(true);
        // The count is cumulative, so it goes from 1 to 2: a loading button still runs its action.
        // A caller that must not be started twice has to guard against that itself.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(presses, withAction ? 2 : 0);
    }

    // A cancel button takes the theme's secondary text colour: white on it reads in light, but on
    // dark that colour is a light grey, so the button darkens its fill and writes in the primary
    // text colour.
    void secondaryPillButtonReadsOnBothThemes()
    {
        for (const bool dark : {false, true}) {
            CurrentTheme::instance().set(ThemeData::build(
                dark ? ThemeData::Brightness::dark : ThemeData::Brightness::light, QColor(0x7B, 0x6F, 0xEE)));
            // Taken after set(), so these are the colours of this pass's theme.
            const CustomThemes &c = CurrentTheme::instance().colors();
            LiquidGlassPillButton button("Cancel", [] {}, c.textSecondary);
            if (!dark) {
                QCOMPARE(button.fillColor(), c.textSecondary);
                QCOMPARE(button.foregroundColor(), QColor(Qt::white));
                // On light the given colour is kept, so the contrast check and the second button
                // below apply to the dark pass only.
                continue;
            }
            QCOMPARE(button.foregroundColor(), c.textPrimary);
            const double fill = button.fillColor().lightnessF();
            const double text = button.foregroundColor().lightnessF();
            // Lightness runs from 0 to 1. With text at 0.95, for example, the fill has to stay
            // below 0.50.
            QVERIFY2(text - fill > 0.45, qPrintable(QStringLiteral("fill %1, text %2").arg(fill).arg(text)));
            // Another colour is left as given.
            LiquidGlassPillButton accent("Add", [] {}, c.accent);
            QCOMPARE(accent.fillColor(), c.accent);
            QCOMPARE(accent.foregroundColor(), QColor(Qt::white));
        }
    }

    // A caller's icon is drawn in the button's foreground colour: dimmed with the label when the
    // button is disabled.
    void pillButtonIconTakesTheForeground_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("dark, enabled") << true << true;
        QTest::newRow("dark, disabled") << true << false;
        QTest::newRow("light, enabled") << false << true;
        QTest::newRow("light, disabled") << false << false;
    }
    void pillButtonIconTakesTheForeground()
    {
        QFETCH(bool, dark);
        QFETCH(bool, enabled);
        CurrentTheme::instance().set(ThemeData::build(dark ? ThemeData::Brightness::dark : ThemeData::Brightness::light,
                                                      QColor(0x7B, 0x6F, 0xEE)));
        const CustomThemes &c = CurrentTheme::instance().colors();
        LiquidGlassPillButton button("Save", enabled ? std::function<void()>([] {}) : std::function<void()>(), c.accent);
        // A caller's icon in its own colour (white) is drawn in the button's foreground.
        QPixmap square(14, 14);
        // A solid square has no transparent gaps, so a pixel sampled inside it is sure to show the
        // icon's tint.
        square.fill(Qt::white);
        button.setIcon(QIcon(square));
        button.resize(button.sizeHint());
        QImage image(button.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Leaving out DrawWindowBackground keeps the transparent fill beneath the button, so the
        // alpha read below comes from the button's own painting. An opaque background would make
        // it 255 and fail the disabled rows.
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no window background
        // The icon is the first thing after the padding, vertically centred.
        const QColor icon = image.pixelColor(16 + 7, button.height() / 2);
        // The sampled pixel is at x = 23: 16 of padding plus half of the 14 pixel icon, well away
        // from its edges.
        const QColor foreground = button.foregroundColor();
        if (enabled) {
            QCOMPARE(icon, QColor(Qt::white));
        } else {
            // With the disabled colours of pillButton_data, a foreground of alpha 60 over a dark
            // fill of alpha 20 gives about 75, which leaves room under 100.
            QVERIFY2(icon.alpha() < 100, qPrintable(icon.name(QColor::HexArgb))); // dimmed, over the faint fill
            // Blending with the fill and rounding at low alpha shift the channels a little, so
            // only the side of the middle is compared: light on the dark theme, dark on the light
            // one.
            QCOMPARE(icon.red() > 128, foreground.red() > 128);
        }
    }

    // An empty line edit follows the input method's direction, not the layout's; the field so sets
    // its text at the layout's leading edge, also in a right-to-left layout, and follows a change
    // of direction. A caller's own alignment stays.
    void fieldAlignsToLayoutLeadingEdge()
    {
        // AlignAbsolute stays in the mask because it decides what right means: without it, Qt
        // mirrors AlignRight to the left in a right-to-left layout.
        const Qt::Alignment mask = Qt::AlignHorizontal_Mask | Qt::AlignAbsolute;
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        // Declared after its parent, so it is destroyed first and the host never tries to delete a
        // stack object.
        LiquidGlassTextField field({.hintText = "Search"}, &host);
        QCOMPARE(field.editor()->alignment() & mask, Qt::AlignRight | Qt::AlignAbsolute);
        QCOMPARE(field.editor()->alignment() & Qt::AlignVertical_Mask, Qt::AlignVCenter);
        host.setLayoutDirection(Qt::LeftToRight);
        QCOMPARE(field.editor()->alignment() & mask, Qt::Alignment(Qt::AlignLeading));
        // This value sets both axes, so the last comparison takes the whole alignment without the
        // mask.
        field.editor()->setAlignment(Qt::AlignCenter);
        host.setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(field.editor()->alignment(), Qt::Alignment(Qt::AlignCenter));
    }

    void pillButtonWidthIsCapped()
    {
        // The label has 320 characters, far more than 260 pixels can hold, so the equality shows
        // the cap and not the text's natural width.
        LiquidGlassPillButton button(QString("very long label ").repeated(20), [] {}, Qt::blue);
        QCOMPARE(button.sizeHint().width(), 260);
    }

    void textFieldObscuresAndToggles()
    {
        // Both are declared before the field because its callbacks hold references to them.
        QString submitted;
        QStringList changes;
        LiquidGlassTextField field({.hintText = "Password",
                                    .obscureText = true,
                                    .onChanged = [&](const QString &t) { changes << t; },
                                    .onSubmitted = [&](const QString &t) { submitted = t; }});
        field.resize(300, 30);
        field.show();
        QVERIFY(field.isObscured());
        QCOMPARE(field.editor()->echoMode(), QLineEdit::Password);
        QCOMPARE(field.editor()->placeholderText(), QStringLiteral("Password"));
        // U+2022 is the round bullet. The hint is asked of the editor's own style, as platform
        // styles differ in their masking character.
        QCOMPARE(field.editor()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field.editor()),
                 0x2022);
        QTest::keyClicks(field.editor(), "s3cret");
        QCOMPARE(changes.last(), QStringLiteral("s3cret"));
        QTest::mouseClick(field.eyeToggle(), Qt::LeftButton);
        QVERIFY(!field.isObscured());
        QCOMPARE(field.editor()->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(field.eyeToggle(), Qt::LeftButton);
        QVERIFY(field.isObscured());
        // Return is pressed while the text is masked, yet the callback must receive the real
        // characters.
        QTest::keyClick(field.editor(), Qt::Key_Return);
        QCOMPARE(submitted, QStringLiteral("s3cret"));
    }

    void plainFieldHasNoEye()
    {
        LiquidGlassTextField field({.hintText = "E-mail", .initialText = "a@b.c"});
        // The toggle does not exist at all on a field that was not asked to obscure its text, so
        // eyeToggle() needs a null check before use.
        QVERIFY(!field.eyeToggle());
        QCOMPARE(field.text(), QStringLiteral("a@b.c"));
        QCOMPARE(field.editor()->echoMode(), QLineEdit::Normal);
        QVERIFY(field.minimumSizeHint().height() >= 30);
    }

    // An editor passed as controller still belongs to the caller, so the field must not take it
    // along when it is destroyed. The QPointer would turn null if it did.
    void callersControllerOutlivesTheField()
    {
        QPointer<QLineEdit> controller = new QLineEdit;
        controller->setText("kept");
        {
            LiquidGlassTextField field({.controller = controller});
            QCOMPARE(field.text(), QStringLiteral("kept"));
            // Giving focus to the field therefore puts the cursor in the caller's editor.
            QCOMPARE(field.focusProxy(), controller.data());
        }
        QVERIFY(controller);
        QCOMPARE(controller->text(), QStringLiteral("kept"));
        delete controller.data();
    }

    // The opposite order to the case above: the editor goes first, and the field has to notice and
    // survive without it.
    void themeChangeAfterTheCallersEditorIsDeleted()
    {
        auto *editor = new QLineEdit;
        LiquidGlassTextField field(LiquidGlassTextField::Config{editor, {}, {}, false, {}, {}});
        delete editor;
        QVERIFY(field.editor() == nullptr);
        // Dark and then light, so at least one call is a real change whatever theme an earlier
        // case left. The field goes through both with no editor to restyle.
        CurrentTheme::instance().set(ThemeData::build(ThemeData::Brightness::dark, QColor(0x7B, 0x6F, 0xEE)));
        CurrentTheme::instance().set(ThemeData::build(ThemeData::Brightness::light, QColor(0x7B, 0x6F, 0xEE)));
        QCOMPARE(field.text(), QString());
    }

    void authLinkRunsItsActionAndEscapesText()
    {
        int taps = 0;
        AuthLink link("No account? ", "<b>Register</b>", [&] { ++taps; });
        link.resize(link.sizeHint());
        link.show();
        QTest::mouseClick(&link, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QTest::mouseClick(&link, Qt::RightButton); // a context click is not a tap
        QTest::mouseClick(&link, Qt::MiddleButton);
        QCOMPARE(taps, 1);
        // The link's text carries tags of its own, such as the closing span checked next, so the
        // caller's characters are escaped. Otherwise the b tag would turn the word bold instead of
        // being shown.
        QVERIFY(link.text().contains("&lt;b&gt;Register&lt;/b&gt;"));
        QVERIFY(link.text().contains("No account? </span>"));
    }

    // The focus ring goes round the words wherever the label puts them ("Forgot password?" sits
    // at the trailing end of a wide row), not round an empty middle.
    void authLinkRingFollowsItsWords_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("right") << int(Qt::AlignRight | Qt::AlignVCenter) << Qt::LeftToRight;
        QTest::newRow("left") << int(Qt::AlignLeft | Qt::AlignVCenter) << Qt::LeftToRight;
        QTest::newRow("centre") << int(Qt::AlignCenter) << Qt::LeftToRight;
        QTest::newRow("right, right to left") << int(Qt::AlignRight | Qt::AlignVCenter) << Qt::RightToLeft;
        QTest::newRow("left, right to left") << int(Qt::AlignLeft | Qt::AlignVCenter) << Qt::RightToLeft;
    }
    void authLinkRingFollowsItsWords()
    {
        QFETCH(int, alignment);
        QFETCH(Qt::LayoutDirection, direction);
        QWidget window;
        window.setLayoutDirection(direction);
        // Created before the link, so it comes first in the tab order and a single Tab moves the
        // focus on to the link.
        auto *before = new QLineEdit(&window);
        before->setGeometry(10, 10, 200, 24);
        auto *link = new AuthLink(QString(), "Forgot password?", [] {}, &window);
        link->setAlignment(Qt::Alignment(alignment));
        link->setGeometry(10, 50, 400, 30);
        window.resize(420, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The columns the words are drawn in, before any ring is shown.
        const QImage image = link->grab().toImage();
        // The words are vertically centred in a row 30 high and do not reach the corner, so this
        // pixel is plain background.
        const QColor background = image.pixelColor(0, 0);
        // Starts as an inverted range that the first differing pixel corrects. If nothing was
        // drawn, last stays -1 and the check after the loops fails.
        int first = image.width(), last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) != background) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        QVERIFY(last >= 0);
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(link->hasFocus());
        QVERIFY(focus_ring::isShown(link));
        QWidget *ring = window.findChild<QWidget *>(QStringLiteral("focusRing"));
        QVERIFY(ring && ring->isVisible());
        // Ring and link positions are both taken relative to the window. Subtracting the link's
        // gives the coordinates of the grabbed image: a ring at x = 285 with the link at 10
        // becomes 275.
        const QRect around = ring->geometry().translated(-link->pos());
        QVERIFY2(around.left() <= first && around.right() >= last,
                 qPrintable(QStringLiteral("words %1..%2, ring %3..%4").arg(first).arg(last).arg(around.left()).arg(around.right())));
        // The upper bound rejects a ring round the whole 400 pixel label: words spanning 120
        // pixels allow at most 160.
        QVERIFY2(around.width() <= (last - first) + 40,
                 qPrintable(QStringLiteral("ring %1 wide round words %2 wide").arg(around.width()).arg(last - first)));
    }

    void authCardIsCentredAnd400Wide()
    {
        auto *content = new QWidget;
        content->setMinimumHeight(100);
        AuthCard card(content);
        card.resize(1000, 700);
        card.show();
        QCOMPARE(card.card()->width(), 400);
        // QRect::center() rounds down: a card at x = 300 covers 300 to 699 and reports 499, hence
        // the tolerance of one pixel.
        QVERIFY(std::abs(card.card()->geometry().center().x() - 500) <= 1);
        QVERIFY(std::abs(card.card()->geometry().center().y() - 350) <= 1);
        QCOMPARE(content->geometry().left(), 32);
    }
};

// Supplies main() with the QApplication that widgets need. The .moc include follows because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSignInControls)
#include "tst_sign_in_controls.moc"
