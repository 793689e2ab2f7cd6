/*
 * Checks the team switcher and the avatar picker through their public state, real mouse clicks and
 * grabbed pixels. The switcher builds its menu entries from the teams, the active team's role and
 * the number of invitations; a chosen value goes through act(), which calls the matching callback.
 * The picker reports a tap through its callback and leaves the marked option as it was. Tests
 * record callbacks in local variables captured by reference, so those variables are declared
 * before the widgets.
 */
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/team/team_avatar_picker.h"
#include "resources/widgets/team/team_card.h"
#include "resources/widgets/team/team_switcher.h"
#include "support/scripted_http_server.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QTest>

#include <memory>

namespace {

Team team(const QString &id, const QString &name, const QString &role, std::optional<QString> avatar = std::nullopt)
{
    return Team(Team::Fields{id, name, avatar, role, 1});
}

// Flattens a menu to its values, with a bar for each divider, so that one comparison covers
// content, order and grouping.
QStringList valuesOf(const QList<ThemedMenuEntry> &entries)
{
    QStringList values;
    for (const ThemedMenuEntry &e : entries)
        values.append(e.divider ? QStringLiteral("|") : e.value);
    return values;
}

} // namespace

class TestTeamControls : public QObject {
    Q_OBJECT
private slots:
    // The switcher needs both a list of teams and an active team; with either one left out it
    // isn't shown. Without an active team it also takes no height and offers no entries.
    void noActiveTeamShowsNothing()
    {
        TeamSwitcher noActive({.teams = {team("t1", "Acme", "owner")}});
        QVERIFY(!noActive.isShown());
        QCOMPARE(noActive.sizeHint().height(), 0);
        QVERIFY(noActive.menuEntries().isEmpty());
        TeamSwitcher noTeams({.activeTeam = team("t1", "Acme", "owner")});
        QVERIFY(!noTeams.isShown());
    }

    // The invitations entry appears with its own divider once the count is above zero. Of the
    // three roles tested, the owner alone gets the manage entry, while creating a team is offered
    // to each of them.
    void menuEntries_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("invites");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("owner with invitations")
            << "owner" << 3 << QStringList{"t1", "t2", "|", "__invites__", "|", "__create__", "__manage__"};
        QTest::newRow("member without invitations") << "member" << 0 << QStringList{"t1", "t2", "|", "__create__"};
        QTest::newRow("viewer with one invitation") << "viewer" << 1 << QStringList{"t1", "t2", "|", "__invites__", "|", "__create__"};
    }
    void menuEntries()
    {
        QFETCH(QString, role);
        QFETCH(int, invites);
        QFETCH(QStringList, values);
        const Team active = team("t1", "Acme Growth Lab", role);
        TeamSwitcher switcher({.teams = {active, team("t2", "Beta", "owner")}, .activeTeam = active, .pendingInviteCount = invites});
        const QList<ThemedMenuEntry> entries = switcher.menuEntries();
        QCOMPARE(valuesOf(entries), values);
        if (invites > 0) {
            // The index is looked up in the expected list, which is valid for the real entries
            // because a failed comparison above would already have left the function.
            const QString label = entries[values.indexOf("__invites__")].label;
            QCOMPARE(label, translate(QStringLiteral("team_pending_invites")) + QStringLiteral(" (") + QString::number(invites) + ")");
        }
    }

    void choices()
    {
        QStringList calls;
        const Team active = team("t1", "Acme", "owner");
        TeamSwitcher switcher({.teams = {active, team("t2", "Beta", "member")},
                               .activeTeam = active,
                               .onSwitch = [&](const QString &id) { calls << "switch:" + id; },
                               .onCreate = [&] { calls << "create"; },
                               .onManage = [&] { calls << "manage"; },
                               .pendingInviteCount = 2,
                               .onInvites = [&] { calls << "invites"; }});
        // No choice and the team that is already active must both do nothing. They are tried
        // before the real choices so that an empty list proves it.
        switcher.act(std::nullopt);
        switcher.act(QStringLiteral("t1"));
        QVERIFY(calls.isEmpty());
        // A team's id goes to onSwitch together with that id, while the reserved values each reach
        // their own callback.
        switcher.act(QStringLiteral("t2"));
        switcher.act(QStringLiteral("__create__"));
        switcher.act(QStringLiteral("__manage__"));
        switcher.act(QStringLiteral("__invites__"));
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(calls, (QStringList{"switch:t2", "create", "manage", "invites"}));
    }

    void clickOpensTheMenuAndActsAfterItCloses()
    {
        QWidget window;
        window.resize(600, 400);
        QStringList calls;
        const Team active = team("t1", "Acme", "member");
        auto *switcher = new TeamSwitcher({.teams = {active, team("t2", "Beta", "owner")},
                                           .activeTeam = active,
                                           .onSwitch = [&](const QString &id) { calls << id; }},
                                          &window);
        switcher->setGeometry(0, 0, 240, switcher->sizeHint().height());
        window.show();
        // The press lands 60 in from the left and at half height, well inside the button and away
        // from the insets around it.
        QTest::mouseClick(switcher, Qt::LeftButton, {}, QPoint(60, switcher->height() / 2));
        ThemedMenuLayer *menu = nullptr;
        // The assignment sits inside the condition on purpose: it is evaluated again until the
        // menu layer exists, and leaves menu pointing at it.
        QTRY_VERIFY((menu = window.findChild<ThemedMenuLayer *>()) != nullptr);
        QCOMPARE(valuesOf(menu->entries()), (QStringList{"t1", "t2", "|", "__create__"}));
        // The menu stands under the button, not under the switcher's insets: its leading edge
        // at the button's (10 in) and 4 below the button's bottom (4 above the switcher's).
        QCOMPARE(menu->menuRect().left(), 10);
        // The first 4 goes up from the switcher's bottom to the button's, the second is the gap
        // below the button, so the menu starts level with the switcher's bottom edge.
        QCOMPARE(menu->menuRect().top(), switcher->height() - 4 + 4);
        QVERIFY(calls.isEmpty());
        // Index 1 is the entry "t2". The callback follows after the menu has closed, so the next
        // line waits for it and doesn't expect it at once.
        menu->choose(1);
        QTRY_COMPARE(calls, QStringList{"t2"});
    }

    void badgeOrChevron()
    {
        const Team active = team("t1", "Acme", "owner");
        const CustomThemes &c = CurrentTheme::instance().colors();
        for (int invites : {0, 3}) {
            TeamSwitcher switcher({.teams = {active}, .activeTeam = active, .pendingInviteCount = invites});
            switcher.resize(240, switcher.sizeHint().height());
            const QImage image = switcher.grab().toImage();
            // The badge's filled circle sits 8 in from the button's trailing edge.
            const QColor centre = image.pixelColor(240 - 10 - 8 - 8, switcher.height() / 2 + 5);
            // One comparison covers both cases: with invitations the pixel must have the accent
            // colour, and without them it must not.
            QCOMPARE(centre.rgb() == c.accent.rgb(), invites > 0);
        }
    }

    void pickerMarksExactlyTheChosenOption_data()
    {
        QTest::addColumn<int>("chosen"); // -1: none, else the preset index
        QTest::newRow("third preset") << 2;
        QTest::newRow("no avatar") << -1;
    }
    void pickerMarksExactlyTheChosenOption()
    {
        QFETCH(int, chosen);
        KitEnvironment env = KitEnvironment::current();
        // The preset addresses begin with this site address, so the override must be in place
        // before presetAddresses() is called.
        env.siteAddress = QStringLiteral("http://127.0.0.1:9");
        KitEnvironmentOverride scoped(env);
        const QStringList presets = TeamAvatarPicker::presetAddresses();
        QCOMPARE(presets.size(), 10);
        // File names count from 1 while the list counts from 0, so index 2 is avatar_3.
        QCOMPARE(presets[2], QStringLiteral("http://127.0.0.1:9/avatars/avatar_3.png"));
        std::optional<QString> reported;
        // Counted separately because the initial nullopt in reported looks the same as a report of
        // "no avatar".
        int reports = 0;
        TeamAvatarPicker picker(chosen < 0 ? std::nullopt : std::optional<QString>(presets[chosen]),
                                [&](const std::optional<QString> &a) {
                                    reported = a;
                                    ++reports;
                                });
        // Ten presets plus the "no avatar" option, which comes first. Preset n is therefore option
        // n + 1, and a chosen value of -1 maps to option 0.
        QCOMPARE(picker.options().size(), 11);
        int marked = 0;
        for (int i = 0; i < picker.options().size(); ++i) {
            if (picker.options()[i]->isSelected()) {
                ++marked;
                QCOMPARE(i, chosen + 1);
            }
        }
        // The loop checks the position of a marked option; the count catches the cases where none
        // or several are marked.
        QCOMPARE(marked, 1);
        // A tap reports the option and leaves the shown choice to the caller.
        picker.resize(500, 100);
        picker.show();
        // Option 5 stands for preset 4. It was not the chosen one in either row, so it must still
        // be unmarked after the tap.
        QTest::mouseClick(picker.options()[5], Qt::LeftButton);
        QCOMPARE(reports, 1);
        QCOMPARE(reported, std::optional<QString>(presets[4]));
        QCOMPARE(picker.options()[5]->isSelected(), false);
        QTest::mouseClick(picker.options()[0], Qt::LeftButton);
        // The previous tap left an address in reported, so finding nullopt here proves that the
        // second tap was reported too.
        QCOMPARE(reported, std::nullopt);
    }

};

QTEST_MAIN(TestTeamControls)
#include "tst_team_controls.moc"
