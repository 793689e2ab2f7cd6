// The kit's keyboard focus: Tab shows a ring in the theme's accent colour around the control it
// reaches, in light, dark and right-to-left layouts; a click on a button shows none, a text field
// shows it whenever it has the focus; Enter and Space press the focused control.
#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/liquid_glass_toggle.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "resources/widgets/shared/settings/settings_row.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/shared/overlay_host.h"
#include "resources/widgets/team/team_avatar_picker.h"
#include "resources/widgets/tiles/version_tile.h"
#include "resources/widgets/tiles/version_tile_header.h"
#include "system/theme/current_theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Compares channel by channel and accepts a difference of up to 15, so an antialiased pixel still
// counts: for a wanted red of 123, anything from 108 to 138 passes. Alpha is not compared.
bool near(const QColor &seen, const QColor &wanted)
{
    return std::abs(seen.red() - wanted.red()) < 16 && std::abs(seen.green() - wanted.green()) < 16
        && std::abs(seen.blue() - wanted.blue()) < 16;
}

} // namespace

// The tests share m_window. The order is openWindow(), fill the returned column, show(), then act;
// cleanup() deletes the window and the controls in it after each data row.
class TestFocusRing : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

    // The layout belongs to the new window, and replacing m_window deletes any earlier one. The
    // direction is set on the window because its children inherit it.
    QVBoxLayout *openWindow(Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        m_window = std::make_unique<QWidget>();
        m_window->setLayoutDirection(direction);
        m_window->resize(480, 420);
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        return column;
    }

    // Waits for activation and not just for exposure: a widget's hasFocus() is true only inside
    // the active window, so the focus checks depend on this.
    void show()
    {
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

private slots:
    void initTestCase()
    {
        // Registers the assets by hand; resources linked in from a static library are not
        // registered until this is done.
        Q_INIT_RESOURCE(assets);
    }
    void cleanup() { m_window.reset(); }

    void tabShowsTheRing_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("light") << false << Qt::LeftToRight;
        QTest::newRow("dark") << true << Qt::LeftToRight;
        QTest::newRow("dark, right to left") << true << Qt::RightToLeft;
    }
    void tabShowsTheRing()
    {
        QFETCH(bool, dark);
        QFETCH(Qt::LayoutDirection, direction);
        // The theme is set before the controls exist, because the accent read from it goes into
        // the button and is later compared with the pixels.
        CurrentTheme::instance().set(ThemeData::build(dark ? ThemeData::Brightness::dark : ThemeData::Brightness::light,
                                                      QColor(0x7B, 0x6F, 0xEE)));
        const QColor accent = CurrentTheme::instance().colors().accent;
        QVBoxLayout *column = openWindow(direction);
        auto *field = new LiquidGlassTextField({.hintText = "Name"});
        int presses = 0;
        auto *button = new LiquidGlassPillButton("Save", [&] { ++presses; }, accent);
        QList<bool> toggles;
        auto *toggle = new LiquidGlassToggle(false, [&](bool v) { toggles << v; });
        column->addWidget(field);
        // The alignment keeps the button from being stretched over the column and lets it change
        // sides with the layout direction.
        column->addWidget(button, 0, Qt::AlignLeading);
        column->addWidget(toggle, 0, Qt::AlignLeading);
        column->addStretch(1);
        show();

        // A click in the field: a text field shows its ring for any focus.
        QTest::mouseClick(field->editor(), Qt::LeftButton);
        QTRY_VERIFY(field->editor()->hasFocus());
        // The focus is in the inner editor, yet the ring is asked of the field around it.
        QVERIFY(focus_ring::isShown(field));

        // Tab reaches the button: its ring, in the accent colour, lies just outside its capsule.
        QTest::keyClick(field->editor(), Qt::Key_Tab);
        QTRY_VERIFY(button->hasFocus());
        QVERIFY(focus_ring::isShown(button));
        QVERIFY(!focus_ring::isShown(field));
        // The window is grabbed, not the button, since the ring lies outside the button's own
        // rectangle.
        const QImage image = m_window->grab().toImage();
        const QRect box = button->geometry();
        const QColor left = image.pixelColor(box.left() - 2, box.center().y());
        // Counts at most 260 of the button's width. A button 80 wide at x 24 covers columns 24 to
        // 103 and is read at 22 and 105, the second column outside on either side.
        const QColor right = image.pixelColor(button->mapTo(m_window.get(), QPoint(std::min(button->width(), 260), 0)).x() + 1,
                                              box.center().y());
        QVERIFY2(near(left, accent), qPrintable(left.name()));
        QVERIFY2(near(right, accent), qPrintable(right.name()));
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(presses, 1);

        // On to the toggle; Space switches it.
        QTest::keyClick(button, Qt::Key_Tab);
        QTRY_VERIFY(toggle->hasFocus());
        QVERIFY(focus_ring::isShown(toggle));
        QVERIFY(!focus_ring::isShown(button));
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(toggles, QList<bool>{true});

        // A click takes the ring away, though the button has the focus.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->hasFocus());
        QVERIFY(!focus_ring::isShown(button));
        // One press from Return and one from the click: losing the ring does not swallow the
        // press.
        QCOMPARE(presses, 2);
        // The next key brings it back.
        QTest::keyClick(button, Qt::Key_Shift);
        QVERIFY(focus_ring::isShown(button));
    }

    // Controls without a press of their own take Enter and Space once they have the focus.
    void keysPressTheFocusedControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        // Return and Enter are separate key codes, the main key and the one on the keypad; the
        // rows use both.
        QTest::newRow("settings row, Enter") << "row" << int(Qt::Key_Return);
        QTest::newRow("avatar option, Space") << "avatar" << int(Qt::Key_Space);
        QTest::newRow("version tile header, Enter") << "header" << int(Qt::Key_Enter);
        QTest::newRow("version tile more button, Space") << "more" << int(Qt::Key_Space);
    }
    void keysPressTheFocusedControl()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QVBoxLayout *column = openWindow();
        int rowTaps = 0;
        // Starts without a value, so an option that reports no picture would look the same as no
        // report; the test therefore picks a preset.
        std::optional<QString> avatar;
        auto *group = new SettingsGroup({new SettingsRow("Language", nullptr, [&] { ++rowTaps; })});
        auto *picker = new TeamAvatarPicker(std::nullopt, [&](const std::optional<QString> &a) { avatar = a; });
        auto *tile = new VersionTile({.versionString = "2.0", .onEdit = [] {}});
        column->addWidget(group);
        column->addWidget(picker);
        column->addWidget(tile);
        column->addStretch(1);
        show();

        QWidget *target = nullptr;
        if (control == "row")
            target = group->findChild<SettingsRow *>();
        else if (control == "avatar")
            target = picker->options().value(3);
        else if (control == "header")
            target = tile->header();
        else
            target = tile->header()->moreButton();
        // setFocus() ignores the focus policy, so whether Tab can reach the control has to be
        // checked on its own. The null check also covers value(3) on too short a list of options.
        QVERIFY(target && target->focusPolicy() & Qt::TabFocus);
        // Sent to the window and before the focus moves, so the target itself receives no key yet.
        QTest::keyClick(m_window.get(), Qt::Key_Shift); // working with the keyboard
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        QVERIFY(focus_ring::isShown(target));
        QTest::keyClick(target, Qt::Key(key));
        if (control == "row") {
            QCOMPARE(rowTaps, 1);
        } else if (control == "avatar") {
            // Option 3 answers with preset 2: the options are one ahead of the presets.
            QCOMPARE(avatar, std::optional<QString>(TeamAvatarPicker::presetAddresses().value(2)));
        } else if (control == "header") {
            QVERIFY(tile->isExpanded());
        } else {
            QTRY_VERIFY(qobject_cast<ThemedMenuLayer *>(OverlayHost::of(m_window.get())->topLayer()));
            // The button sits inside the header, which expands the tile on a press; its own key
            // must not reach the header as well.
            QVERIFY(!tile->isExpanded());
        }
    }
};

QTEST_MAIN(TestFocusRing)
#include "tst_focus_ring.moc"
