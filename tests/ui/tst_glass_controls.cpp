/*
 * Drives the kit's input controls and tooltips with synthetic mouse and key events and compares
 * what they report, measure and paint. Most tests build a control on the spot, give it a callback
 * that appends to a local list, act on it, and then check the list together with the control's
 * state. A recurring rule is that the toggle and the pill selector only report a wish, while the
 * caller's setter changes what they show. The theme, the style and the cursor's flash time belong
 * to the whole application, so tests that compare colours set the theme first. Menus and tooltips
 * come and go through the event loop, which is why those checks poll.
 */
#include "resources/widgets/shared/app_theme.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/liquid_glass_pill_selector.h"
#include "resources/widgets/shared/liquid_glass_search_bar.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/liquid_glass_toggle.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/shared/spinner.h"
#include "resources/widgets/shared/text_cursor.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QApplication>
#include <QScopeGuard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <QVariantAnimation>
#include <QVBoxLayout>

class TestGlassControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(assets); }

    void toggleReportsTheOppositeAndNeverFlipsItself_data()
    {
        QTest::addColumn<bool>("value");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    // Both clicks must report the same value. Starting from true the list is {false, false}; a
    // toggle that flipped itself would report {false, true}.
    void toggleReportsTheOppositeAndNeverFlipsItself()
    {
        QFETCH(bool, value);
        QList<bool> reports;
        // Declared after the list its callback writes to, so it is destroyed first and cannot
        // report into a dead list.
        LiquidGlassToggle toggle(value, [&](bool v) { reports << v; });
        toggle.show();
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QCOMPARE(reports, QList<bool>({!value, !value}));
        QCOMPARE(toggle.value(), value);
        QCOMPARE(toggle.knobPosition(), value ? 1.0 : 0.0);
        QCOMPARE(toggle.cursor().shape(), Qt::PointingHandCursor);
    }

    void toggleSlidesOnlyWhenTheCallerChangesIt()
    {
        // The track's end colour is compared with this theme's accent, so the theme has to be in
        // place before the toggle paints.
        CurrentTheme::instance().set(ThemeData::build(ThemeData::Brightness::dark, QColor(0x7B, 0x6F, 0xEE)));
        LiquidGlassToggle toggle(false, [](bool) {});
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        // The off track is white at alpha 25, about a tenth opaque.
        QCOMPARE(toggle.trackColor(), QColor(255, 255, 255, 25));
        auto *animation = toggle.findChild<QVariantAnimation *>();
        QVERIFY(animation);
        // Building and showing the toggle starts no slide; it takes its first value at once.
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
        toggle.setValue(true);
        // Read without returning to the event loop, so the slide must be started inside setValue()
        // itself.
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
        // The animation runs for its 150 ms and then stops; nothing keeps ticking.
        QTRY_COMPARE_WITH_TIMEOUT(animation->state(), QAbstractAnimation::Stopped, 2000);
        // Checked only after the animation has stopped; during the slide the knob and the track
        // may be anywhere between their two ends.
        QCOMPARE(toggle.knobPosition(), 1.0);
        QCOMPARE(toggle.trackColor(), CurrentTheme::instance().colors().accent);
    }

    void selectorReportsTapsAndKeepsItsHighlight()
    {
        QList<QVariant> reports;
        // The options are pairs of a value and a label, and the highlight follows the value: 7
        // selects the middle tab, index 1.
        LiquidGlassPillSelector selector({{1, "Day"}, {7, "Week"}, {28, "Month"}}, 7,
                                         [&](const QVariant &v) { reports << v; });
        selector.show();
        QCOMPARE(selector.height(), 30);
        const QList<PillTab *> tabs = selector.tabs();
        QCOMPARE(tabs.size(), 3);
        QVERIFY(!tabs[0]->isSelected() && tabs[1]->isSelected() && !tabs[2]->isSelected());
        QTest::mouseClick(tabs[2], Qt::LeftButton);
        QTest::mouseClick(tabs[1], Qt::LeftButton); // the highlighted one reports too
        // Values are reported, not tab indexes: the clicks on tabs 2 and 1 give 28 and 7.
        QCOMPARE(reports, QList<QVariant>({28, 7}));
        // The click on Month moved nothing; the highlight changes with setSelected() below.
        QVERIFY(tabs[1]->isSelected() && !tabs[2]->isSelected());
        selector.setSelected(28);
        QVERIFY(!tabs[1]->isSelected() && tabs[2]->isSelected());
        selector.setSelected(99); // not among the options: nothing highlighted
        for (PillTab *tab : tabs)
            QVERIFY(!tab->isSelected());
    }

    // In "action" the last character is the menu row to click. A "checked" of -1 matches no row,
    // and an invalid "reported" means that the callback must stay silent.
    void dropdown_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("checked");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("reported");
        QTest::newRow("choose another") << QVariant("b") << 1 << "click 2" << QVariant("c");
        QTest::newRow("choose the current one") << QVariant("b") << 1 << "click 1" << QVariant("b");
        QTest::newRow("no value: nothing checked") << QVariant() << -1 << "click 0" << QVariant("a");
        QTest::newRow("dismissed") << QVariant("a") << 0 << "escape" << QVariant();
    }
    // Opens the menu with a click, checks its rows and place, then chooses or dismisses and
    // compares what reached the callback.
    void dropdown()
    {
        QFETCH(QVariant, value);
        QFETCH(int, checked);
        QFETCH(QString, action);
        QFETCH(QVariant, reported);
        QWidget window;
        window.resize(400, 300);
        // The first argument is "Bravo" in all rows, even where the value is "a" or missing, so
        // the check mark has to come from the value and not from that text.
        auto *dropdown = new LiquidGlassDropdown("Bravo", {{"a", "Alpha"}, {"b", "Bravo"}, {"c", "Charlie"}}, value,
                                                 {}, &window);
        QList<QVariant> reports;
        dropdown->setOnChanged([&](const QVariant &v) { reports << v; });
        dropdown->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(dropdown, Qt::LeftButton);
        // The menu is a layer inside the window's overlay host, not a window of its own. The cast
        // gives null if nothing opened or another kind of layer is on top.
        auto *menu = qobject_cast<ThemedMenuLayer *>(OverlayHost::of(&window)->topLayer());
        QVERIFY(menu);
        QCOMPARE(menu->entries().size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Comparing two truth values tests both directions: row `checked` has the mark and the
            // others do not. With -1 all three must be without it.
            QCOMPARE(menu->entries()[i].icon == KitIcon::check, i == checked);
            QVERIFY(menu->entries()[i].keepIconSlot);
            QCOMPARE(menu->entries()[i].iconSize, 14);
        }
        // QRect::bottom() is the last row inside the rectangle, so the 1 steps just past it and
        // the 4 is the gap. A dropdown 30 high at y 20 has its bottom at 49, and the menu starts
        // at 54.
        QCOMPARE(menu->menuRect().top(), dropdown->geometry().bottom() + 1 + 4);
        if (action == "escape")
            QTest::keyClick(menu, Qt::Key_Escape);
        else
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(action.back().digitValue()).center());
        // Waits until the layer has gone, so the check of the answer does not run while the menu
        // is still closing.
        QTRY_VERIFY(OverlayHost::of(&window)->layers().isEmpty());
        if (reported.isValid()) {
            QTRY_COMPARE(reports, QList<QVariant>{reported});
        } else {
            // A report can be polled for, its absence cannot: a poll for an empty list would
            // succeed at once. A fixed wait gives a wrong report time to arrive.
            QTest::qWait(50); // the menu's answer arrives through the event loop
            QVERIFY(reports.isEmpty());
        }
    }

    void searchBar()
    {
        QWidget box;
        auto *row = new QHBoxLayout(&box);
        QStringList edits;
        // Without `expand` the bar keeps its own width; the second bar takes the room that is
        // left.
        auto *fixed = new LiquidGlassSearchBar({.onChanged = [&](const QString &t) { edits << t; }});
        auto *wide = new LiquidGlassSearchBar({.hintText = "Find keywords", .expand = true});
        row->addWidget(fixed);
        row->addWidget(wide);
        box.resize(900, 60);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(fixed->width(), 180);
        // The box leaves 720 beside the fixed bar, less the style's margins and spacing; the bound
        // of 600 keeps the check independent of those.
        QVERIFY(wide->width() > 600);
        QCOMPARE(fixed->height(), 30);
        // Without a hint text the placeholder falls back on the translated word for search.
        QCOMPARE(fixed->editor()->placeholderText(), translate("search"));
        QCOMPARE(wide->editor()->placeholderText(), QStringLiteral("Find keywords"));
        QTest::keyClicks(fixed->editor(), "ab");
        // One report for each key, carrying the whole text and not just the new letter.
        QCOMPARE(edits, QStringList({"a", "ab"}));
        // The spinner turns only while loading.
        auto *spinner = fixed->findChild<Spinner *>();
        // The animation is looked up inside the spinner, so a stopped state means that it is idle,
        // not merely hidden.
        auto *turning = spinner->findChild<QVariantAnimation *>();
        QCOMPARE(turning->state(), QAbstractAnimation::Stopped);
        fixed->setLoading(true);
        QCOMPARE(turning->state(), QAbstractAnimation::Running);
        fixed->setLoading(false);
        QCOMPARE(turning->state(), QAbstractAnimation::Stopped);
        // No clear button, also on a caller's editor that offered one.
        auto *callers = new QLineEdit;
        // Turned on before the editor is handed over, so the bar must switch it off and not just
        // leave the default.
        callers->setClearButtonEnabled(true);
        auto *onCallers = new LiquidGlassSearchBar({.controller = callers, .expand = true});
        row->addWidget(onCallers);
        callers->setText("notes");
        QVERIFY(!callers->isClearButtonEnabled());
        QVERIFY(!fixed->editor()->isClearButtonEnabled());
    }

    // A focused field shows the kit's cursor, 14 high in the secondary text colour, where the
    // editor's cursor stands, and the editor draws none of its own; unfocused, none shows. A
    // caller's editor gets its own cursor back once the field is gone.
    void fieldsDrawTheKitsCursor_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("one line") << "line";
        QTest::newRow("several lines") << "lines";
        QTest::newRow("search bar") << "search";
    }
    void fieldsDrawTheKitsCursor()
    {
        QFETCH(QString, kind);
        CurrentTheme::instance().set(ThemeData::build(ThemeData::Brightness::dark, QColor(0x7B, 0x6F, 0xEE)));
        // A steady cursor: a blink would hide it at a moment the test cannot choose.
        const int flash = QApplication::cursorFlashTime();
        // A flash time of 0 turns blinking off.
        QApplication::setCursorFlashTime(0);
        // QVERIFY and QCOMPARE leave the function when they fail, so the flash time is restored by
        // a guard that also runs on those paths.
        auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        // Takes the focus first, so the field can be checked without it.
        auto *other = new QLineEdit;
        column->addWidget(other);
        QWidget *field = nullptr;
        QWidget *editor = nullptr;
        TextCursor *cursor = nullptr;
        if (kind == "search") {
            auto *bar = new LiquidGlassSearchBar({.expand = true});
            field = bar, editor = bar->editor(), cursor = bar->textCursor();
        } else {
            auto *text = new LiquidGlassTextField({.initialText = "ab", .maxLines = kind == "lines" ? 3 : 1});
            field = text, cursor = text->textCursor();
            // A field has either a QPlainTextEdit or a QLineEdit; maxLines 3 gives the first and 1
            // the second. The cast gives both branches a common type.
            editor = text->isMultiLine() ? static_cast<QWidget *>(text->multiLineEditor()) : text->editor();
        }
        column->addWidget(field);
        window.resize(400, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(cursor);
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        // An empty rectangle is how the cursor says that it shows nothing.
        QVERIFY(cursor->barRect().isEmpty());
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        // The rectangle is in the editor's coordinates, hence the check against its rect() and the
        // mapping to the window before a pixel is read.
        const QRect bar = cursor->barRect();
        QCOMPARE(bar.height(), 14);
        QVERIFY(editor->rect().contains(bar));
        const QImage image = window.grab().toImage();
        // The pixel must equal the theme's colour exactly, which it could not if the editor's own
        // cursor were painted over it.
        QCOMPARE(image.pixelColor(editor->mapTo(&window, bar.center())), CurrentTheme::instance().colors().textSecondary);
        // The two editors hide their own cursor in different ways: QLineEdit takes the width from
        // its style, QPlainTextEdit has a property for it. Both must be 0.
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            QCOMPARE(line->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, line), 0);
        else
            QCOMPARE(qobject_cast<QPlainTextEdit *>(editor)->cursorWidth(), 0);
    }

    void aCallersEditorGetsItsCursorBack()
    {
        auto *own = new QLineEdit;
        // Measured before the field touches the editor; it depends on the platform's style, so it
        // is compared later instead of a fixed number.
        const int width = own->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, own);
        {
            // The inner scope destroys the field while the editor lives on, which is the moment
            // the restoring has to happen.
            LiquidGlassTextField field({.controller = own});
            QCOMPARE(own->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, own), 0);
        }
        // Without a parent the editor was released and not deleted along with the field. It
        // belongs to the test again, which deletes it at the end.
        QCOMPARE(own->parent(), nullptr);
        QCOMPARE(own->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, own), width);
        // The kit's cursor was a helper on the editor and must not stay behind as its child.
        QVERIFY(own->findChildren<TextCursor *>().isEmpty());
        delete own;
    }

    void tooltipsWaitAsTheThemeSays()
    {
        // applyTheme() reaches the application's style, whose hint is where the wake-up delay is
        // read.
        applyTheme(ThemeData::build(ThemeData::Brightness::dark, QColor(0x7B, 0x6F, 0xEE)));
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
        ThemeData slow = ThemeData::build(ThemeData::Brightness::light, QColor(0x7B, 0x6F, 0xEE));
        // Differs from the 500 above, so the second check can pass only if the delay comes from
        // the theme now applied.
        slow.tooltip.waitMs = 900;
        applyTheme(slow);
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 900);
    }

    // A tooltip is a rounded box in the theme's colours over a shadow: the window around the box
    // stays see-through, the box is filled, and the shadow darkens the room below it.
    void tooltipsHaveTheThemesBoxAndShadow()
    {
        ThemeData theme = ThemeData::build(ThemeData::Brightness::light, QColor(0x7B, 0x6F, 0xEE));
        // A strong shadow, alpha 200 of 255, so that the few pixels read below the box are clearly
        // not empty.
        theme.tooltip.shadowColor = QColor(0, 0, 0, 200);
        applyTheme(theme);
        QWidget anchor;
        anchor.resize(200, 100);
        anchor.show();
        QToolTip::showText(anchor.mapToGlobal(QPoint(20, 20)), QStringLiteral("Popularity of the keyword"), &anchor);
        QWidget *tip = nullptr;
        // The lambda runs again at each poll until a tooltip is visible, and the result stays in
        // `tip`. Qt's tooltip class is private, so it is recognised by its class name.
        QTRY_VERIFY((tip = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible()) return w;
            return static_cast<QWidget *>(nullptr);
        }()));
        QVERIFY(tip->testAttribute(Qt::WA_TranslucentBackground));
        const QImage image = tip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const double dpr = image.devicePixelRatio();
        // Takes widget coordinates and scales them, because the grabbed image is in device pixels:
        // at a ratio of 2 the point (10, 5) is read at (20, 10).
        auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
        const int w = tip->width(), h = tip->height();
        QCOMPARE(at(0, 0).alpha(), 0);                    // outside the box and its shadow
        // rgb() leaves the alpha out, so this compares the colour alone.
        QCOMPARE(at(w / 2, h / 2).rgb(), theme.tooltip.background.rgb()); // inside the box
        // Above 0 there is a shadow, and below 255 it is not the box itself reaching down to this
        // row.
        QVERIFY(at(w / 2, h - 4).alpha() > 0);           // the shadow under the box
        QVERIFY(at(w / 2, h - 4).alpha() < 255);
        QToolTip::hideText();
    }

    void textFieldLimitCountsWhatTheUserSees()
    {
        QStringList edits;
        LiquidGlassTextField field({.onChanged = [&](const QString &t) { edits << t; }, .maxLength = 30});
        field.resize(300, field.sizeHint().height());
        field.show();
        QCOMPARE(field.counterText(), QStringLiteral("0/30"));
        // Leaves room for exactly one more character.
        QTest::keyClicks(field.editor(), QString(29, QLatin1Char('a')));
        // A flag is two code points and four UTF-16 units, but one character.
        QKeyEvent flag(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\U0001F1E9\U0001F1EA"));
        // keyClicks() sends one UTF-16 unit for each key and would tear the flag apart, so it goes
        // in as a single event. The text is then 33 units long but counts as 29 + 1 = 30.
        QApplication::sendEvent(field.editor(), &flag);
        QCOMPARE(LiquidGlassTextField::characterCount(field.text()), 30);
        QCOMPARE(field.counterText(), QStringLiteral("30/30"));
        // Remembered before the key that must be refused, so a report without a change of the text
        // would be noticed.
        const int reported = int(edits.size());
        QTest::keyClicks(field.editor(), "b");
        QCOMPARE(LiquidGlassTextField::characterCount(field.text()), 30);
        QCOMPARE(edits.size(), reported); // the refused character is not reported
        // Backspace takes the flag's two code points one at a time.
        QTest::keyClick(field.editor(), Qt::Key_Backspace);
        QTest::keyClick(field.editor(), Qt::Key_Backspace);
        QCOMPARE(field.counterText(), QStringLiteral("29/30"));
    }

    void textFieldNeverShortensAStoredText_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::newRow("one line") << 1;
        QTest::newRow("several lines") << 4;
    }
    // The limit of 30 holds back growth, not existing text: 40 stored characters stay, cannot
    // become 41, but may become 39.
    void textFieldNeverShortensAStoredText()
    {
        QFETCH(int, maxLines);
        const QString stored(40, QLatin1Char('x'));
        QStringList edits;
        LiquidGlassTextField field(
            {.initialText = stored, .onChanged = [&](const QString &t) { edits << t; }, .maxLength = 30, .maxLines = maxLines});
        field.resize(300, field.sizeHint().height());
        field.show();
        QCOMPARE(field.text(), stored);
        QCOMPARE(field.counterText(), QStringLiteral("40/30"));
        QWidget *editor = field.isMultiLine() ? static_cast<QWidget *>(field.multiLineEditor()) : field.editor();
        editor->setFocus();
        // Puts the cursor at the end, so the typed letter would be appended and Backspace takes
        // the last x.
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, "y");
        QCOMPARE(field.text(), stored); // cannot grow
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(field.text(), QString(39, QLatin1Char('x'))); // can shrink
        // Exactly one report: neither the stored text coming in nor the refused letter counts as
        // an edit.
        QCOMPARE(edits, QStringList({QString(39, QLatin1Char('x'))}));
        field.setInitialText(QString(50, QLatin1Char('z'))); // a new stored text comes in whole
        QCOMPARE(field.counterText(), QStringLiteral("50/30"));
    }

    void textFieldFollowsANewInitialText()
    {
        LiquidGlassTextField field({.initialText = "first"});
        QTest::keyClick(field.editor(), Qt::Key_End);
        QTest::keyClicks(field.editor(), " typed");
        // The new text is compared with the last initial text, not with what the field now holds;
        // otherwise "first typed" would be overwritten.
        field.setInitialText("first"); // the same starting text keeps what the user typed
        QCOMPARE(field.text(), QStringLiteral("first typed"));
        field.setInitialText("second");
        QCOMPARE(field.text(), QStringLiteral("second"));
        // Lives on the stack, so the field may borrow it but must not delete it when the inner
        // scope ends.
        QLineEdit controller;
        controller.setText("caller's");
        {
            LiquidGlassTextField owned({.controller = &controller, .initialText = "a"});
            owned.setInitialText("b"); // a caller's controller is left alone
            // Neither the "a" given at construction nor the later "b" got through: with a
            // controller, the initial text has no effect.
            QCOMPARE(owned.text(), QStringLiteral("caller's"));
        }
        QCOMPARE(controller.text(), QStringLiteral("caller's")); // and survives the field
    }

    void multiLineFieldGrowsUpToItsLines()
    {
        LiquidGlassTextField single({});
        QCOMPARE(single.sizeHint().height(), 30);
        LiquidGlassTextField field({.hintText = "Notes", .maxLines = 4});
        field.resize(300, field.sizeHint().height());
        field.show();
        QVERIFY(field.isMultiLine());
        const int empty = field.sizeHint().height();
        // An empty field that allows several lines is already 20 higher than the single-line one.
        QCOMPARE(empty, 50);
        field.multiLineEditor()->setPlainText("one\ntwo\nthree\nfour");
        const int four = field.sizeHint().height();
        QVERIFY2(four > empty, qPrintable(QString::number(four)));
        field.multiLineEditor()->setPlainText("1\n2\n3\n4\n5\n6\n7");
        // The height stops growing at maxLines: seven lines ask for the same as four.
        QCOMPARE(field.sizeHint().height(), four);
        // An obscured field stays on one line whatever maxLines says.
        LiquidGlassTextField secret({.obscureText = true, .maxLines = 3});
        QVERIFY(!secret.isMultiLine());
    }

    void aMultiLineFieldStartsItsLinesAtTheLeadingEdge_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("text");
        QTest::newRow("left to right") << Qt::LeftToRight << QStringLiteral("Short text");
        QTest::newRow("right to left, arabic") << Qt::RightToLeft << QStringLiteral("نص قصير");
        // Separates the text's direction from the layout's: Latin text in a right-to-left field
        // must still lie on the right.
        QTest::newRow("right to left, latin") << Qt::RightToLeft << QStringLiteral("Short text");
    }
    void aMultiLineFieldStartsItsLinesAtTheLeadingEdge()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, text);
        QWidget host;
        host.setLayoutDirection(direction);
        // The host is the parent, so the field inherits the layout direction and is not told it
        // directly.
        auto *field = new LiquidGlassTextField({.initialText = text, .maxLines = 4}, &host);
        field->resize(400, field->sizeHint().height());
        host.resize(400, field->height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The rectangle of a cursor at position 0. Latin text in a right-to-left layout is in
        // neither branch below: its first letter is at the left end of the line, which there lies
        // somewhere inside the field and at neither edge.
        const QRect line = field->multiLineEditor()->cursorRect(QTextCursor(field->multiLineEditor()->document()));
        // The cursor at the start of the text sits at the leading edge.
        if (direction == Qt::RightToLeft && text.isRightToLeft())
            QVERIFY2(line.x() > 300, qPrintable(QString::number(line.x())));
        else if (direction == Qt::LeftToRight)
            QVERIFY2(line.x() < 50, qPrintable(QString::number(line.x())));
        // The line itself, whatever the text's own direction, follows the layout.
        QTextLayout *layout = field->multiLineEditor()->document()->firstBlock().layout();
        // naturalTextRect() covers only the width the text uses, not the whole line, so its left
        // side shows where the text lies. In a field 400 wide, above 200 means the right half.
        const double inkLeft = layout->lineAt(0).naturalTextRect().left();
        if (direction == Qt::RightToLeft)
            QVERIFY2(inkLeft > 200, qPrintable(QString::number(inkLeft)));
        else
            QVERIFY2(inkLeft < 50, qPrintable(QString::number(inkLeft)));
    }
};

QTEST_MAIN(TestGlassControls)
#include "tst_glass_controls.moc"
