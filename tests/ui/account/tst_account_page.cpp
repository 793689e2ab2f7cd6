// The account page over its state machine: leaving a team and the switch that follows, dragging
// a team row to a new place, invitations held by the main window (accepting asks it to reload
// them), and rows kept and updated in place from one state to the next.

#include "../settings/settings_test_kit.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "resources/widgets/shared/settings/settings_section_title.h"
#include "routes/account/account_route.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QSignalSpy>
#include <QPainter>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The name falls back to the id, so team("A") shows "A". The default role is one that may leave
// its team; tests that need the manage button pass "owner".
Team team(const QString &id, const QString &role = "member", const QString &name = {})
{
    Team::Fields f;
    f.id = id;
    f.name = name.isEmpty() ? id : name;
    f.role = role;
    f.memberCount = 2;
    return Team(f);
}

PendingInvite invite(const QString &id, const QString &teamName)
{
    PendingInvite::Fields f;
    f.id = id;
    f.teamName = teamName;
    f.invitedBy = "lee@example.com";
    f.role = "member";
    return PendingInvite(f);
}

// Keeps the order of the teams, so comparing the result checks a reorder as well as the
// membership.
QStringList ids(const QList<Team> &teams)
{
    QStringList out;
    for (const Team &t : teams)
        out << t.id();
    return out;
}

} // namespace

// A test fills the members, opens an AccountRoute over them with page(), acts through a widget or
// an event on its bloc, and polls with settle() until the outcome shows. The callbacks built by
// link() and sources() capture this and read the members when called, so the data can change under
// an open page; the tests then add a ReadAccountEvent to make the page read it again.
class TestAccountPage : public QObject {
    Q_OBJECT

    // What the page's sources and the main window see and do.
    QList<Team> m_teams;
    QString m_active;
    QList<PendingInvite> m_invites;
    // Ids passed to the main window's switchTeam, in call order. An empty list means that no
    // switch was asked for.
    QStringList m_switched;
    int m_refreshes = 0;
    // Counts the requests alone: the fake reload leaves m_invites as it is, so a test puts the new
    // list there itself.
    int m_inviteReloads = 0;
    // Source calls in order, with any argument after a colon, such as "leave:B" or "loadTeams". A
    // refused call is recorded too, because step() appends before it throws.
    QStringList m_calls;
    std::optional<QString> m_failing; // the source call that throws

    MainWindowLink link()
    {
        MainWindowLink l;
        l.switchTeam = [this](QString id) { m_switched << id; };
        l.refresh = [this] { ++m_refreshes; };
        l.pendingInvites = [this] { return m_invites; };
        l.reloadPendingInvites = [this] { ++m_inviteReloads; };
        return l;
    }

    // Takes the call by value, so the string lives in the coroutine's frame and not in a temporary
    // of the caller. A throw here is kept in the task and comes out again at the caller's
    // co_await.
    QCoro::Task<void> step(QString call)
    {
        m_calls << call;
        // Compares the text before the first colon: "leave:B" gives "leave", so m_failing =
        // "leave" refuses leaving whatever the team. An empty m_failing equals no string, so
        // nothing fails by default.
        if (m_failing == call.section(':', 0, 0))
            throw std::runtime_error("refused by the server");
        co_return;
    }

    AccountBloc::Sources sources()
    {
        AccountBloc::Sources s;
        s.email = [] { return QStringLiteral("ann@example.com"); };
        s.teams = [this] { return m_teams; };
        s.activeTeamId = [this] { return m_active; };
        // The return type is spelled out because the two returns, a Team and nullopt, would deduce
        // different types. An m_active that matches no team gives nullopt.
        s.activeTeam = [this]() -> std::optional<Team> {
            for (const Team &t : m_teams)
                if (t.id() == m_active)
                    return t;
            return std::nullopt;
        };
        // Changes the local order without a server call; reorderOnServer records the call but
        // leaves m_teams alone. The drag test can therefore check the two halves separately.
        s.reorderLocal = [this](QList<Team> order) { m_teams = order; };
        s.reorderOnServer = [this](QStringList order) { return step("reorder:" + order.join(',')); };
        // The captured this lives in the lambda object, not in the coroutine's frame, so the
        // stored callable must outlive the running task. The id is a parameter and is copied into
        // the frame.
        s.leaveTeam = [this](QString id) -> QCoro::Task<void> {
            // When step() throws, the lines below are skipped, so a refused leave keeps both
            // m_teams and m_active.
            co_await step("leave:" + id);
            // The server forgets the team; the user's active team moves on when it was this one.
            m_teams.erase(std::remove_if(m_teams.begin(), m_teams.end(), [&](const Team &t) { return t.id() == id; }), m_teams.end());
            // Must follow the erase, or first() could still be the team just left. Leaving A out
            // of A, B, C makes B active; leaving the last team makes the active id empty.
            if (m_active == id)
                m_active = m_teams.isEmpty() ? QString() : m_teams.first().id();
        };
        s.loadTeams = [this] { return step("loadTeams"); };
        s.acceptInvite = [this](QString id) { return step("accept:" + id); };
        s.declineInvite = [this](QString id) { return step("decline:" + id); };
        return s;
    }

    // Returns null when the window is not exposed in time, and callers check that with QVERIFY.
    // The macro cannot be used in here, because on failure it returns without a value.
    std::unique_ptr<AccountRoute> page()
    {
        auto route = std::make_unique<AccountRoute>(link(), sources());
        route->resize(900, 800);
        route->show();
        if (!QTest::qWaitForWindowExposed(route.get()))
            return nullptr;
        return route;
    }

private slots:
    void initTestCase()
    {
        settings_test::loadEnglish();
        // The drag and hover tests read positions and colours directly after an event, so nothing
        // may still be animating then.
        Motion::setStill(true);
    }
    // Runs before each test and each data row. One object serves them all, so whatever is not
    // reset here would leak into the next. The start is A (owner, active), B (member) and C
    // (viewer).
    void init()
    {
        m_teams = {team("A", "owner"), team("B"), team("C", "viewer")};
        m_active = "A";
        m_invites.clear();
        m_switched.clear();
        m_refreshes = 0;
        m_inviteReloads = 0;
        m_calls.clear();
        m_failing.reset();
    }

    void leaveThenSwitch_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QStringList>("switched");
        // The active team stays A, yet a switch to A is still expected: it is what makes the main
        // window load that team again.
        QTest::newRow("another team: the active one reloads") << "B" << "A" << QStringList{"A"};
        QTest::newRow("the active team: the first one left") << "A" << "A" << QStringList{"B"};
        QTest::newRow("the last team: no switch") << "A" << "A" << QStringList{};
    }
    void leaveThenSwitch()
    {
        QFETCH(QString, left);
        QFETCH(QString, active);
        QFETCH(QStringList, switched);
        // The row's tag selects the set-up, so renaming that data row means changing this text as
        // well. With A as the sole team, leaving it empties the list and there is no id to switch
        // to.
        if (QTest::currentDataTag() == QByteArray("the last team: no switch"))
            m_teams = {team("A", "member")};
        else
            m_teams[0] = team("A", "member"); // members and viewers may leave
        m_active = active;
        auto route = page();
        QVERIFY(route);
        AccountTeamRow *row = nullptr;
        for (AccountTeamRow *r : route->teamRows())
            if (r->team().id() == left)
                row = r;
        QVERIFY(row);
        // Makes sure the click below means leaving. An owner's row carries a manage button in the
        // same place, which is why A was turned into a member above.
        QCOMPARE(row->actionButton()->objectName(), QString("teamLeave"));
        QTest::mouseClick(row->actionButton(), Qt::LeftButton);
        QVERIFY(settings_test::settle([&] { return m_calls.contains("loadTeams"); }));
        // The switch comes after the teams are loaded, so seeing "loadTeams" is not enough. The
        // pause lets it arrive and, in the last-team row, gives an unwanted switch the time to
        // show up.
        QTest::qWait(20);
        QCOMPARE(m_calls.first(), "leave:" + left); // left, then the teams reloaded, then the switch
        QCOMPARE(m_switched, switched);
        QVERIFY(settings_test::settle([&] { return route->teamRows().size() == m_teams.size(); }));
    }

    void aFailedLeaveSwitchesNothing()
    {
        m_teams[1] = team("B", "member");
        m_failing = "leave";
        auto route = page();
        QVERIFY(route);
        QSignalSpy states(route->bloc(), &BlocBase::stateChanged);
        route->bloc()->add(LeaveTeamAccountEvent{m_teams[1]});
        // The kind can be initial before the event has been handled, so the spy must also have
        // seen a state change; without that the wait could end at once and the checks below would
        // prove nothing.
        QVERIFY(settings_test::settle([&] { return route->bloc()->state().kind == AccountState::initial && !states.isEmpty(); }));
        QVERIFY(!m_calls.contains("loadTeams"));
        QVERIFY(m_switched.isEmpty());
        QCOMPARE(route->teamRows().size(), 3);
    }

    void draggingARowMovesIt()
    {
        // A's handle, pressed and moved below C, lifts A, which follows the pointer while the
        // others make room; dropped there, the order is B, C, A here and on the server.
        auto route = page();
        QVERIFY(route);
        const QList<AccountTeamRow *> rows = route->teamRows();
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows[0]->hasHandle());
        QWidget *handle = rows[0]->handle();
        const int height = rows[0]->height();
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        QVERIFY(rows[0]->isLifted());
        // Taken once in global coordinates, because the handle travels with its lifted row and a
        // local point would shift along with it.
        const QPoint start = handle->mapToGlobal(handle->rect().center());
        // Two row heights plus 4 pixels down, past C's place: 104 pixels for a row 50 high. The
        // event is built by hand so that it carries the global point and the left button as still
        // held.
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(start + QPoint(0, 2 * height + 4)), start + QPoint(0, 2 * height + 4),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so the slot and the row positions can be read on
        // the next lines without waiting.
        QCoreApplication::sendEvent(handle, &move);
        // Slots count from 0, so 2 is the last place among three rows.
        QCOMPARE(route->teamList()->dropSlot(), 2);
        QVERIFY(rows[0]->y() > rows[2]->y() - height); // A is drawn where the pointer is
        QCOMPARE(rows[1]->y(), 0);                       // B moved up into A's place
        // The handle has moved with A since the last event, so its local point is worked out again
        // from the same global one.
        QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(start + QPoint(0, 2 * height + 4)),
                            start + QPoint(0, 2 * height + 4), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
        QVERIFY(!rows[0]->isLifted());
        QVERIFY(settings_test::settle([&] { return ids(m_teams) == QStringList({"B", "C", "A"}); }));
        QVERIFY(settings_test::settle([&] { return m_calls.contains("reorder:B,C,A"); }));
        QCOMPARE(m_refreshes, 1);
        QStringList shown;
        for (AccountTeamRow *r : route->teamRows())
            shown << r->team().id();
        QCOMPARE(shown, QStringList({"B", "C", "A"}));
        QVERIFY(route->teamRows()[2]->y() > route->teamRows()[1]->y());
    }

    void invitationsComeFromTheMainWindow()
    {
        m_invites = {invite("i1", "Acme"), invite("i2", "")};
        auto route = page();
        QVERIFY(route);
        QCOMPARE(m_inviteReloads, 1); // asked for when the page opened
        QCOMPARE(route->inviteRows().size(), 2);
        QCOMPARE(route->invitesCaption()->text(), QString("Pending invitations (2)"));
        QTest::mouseClick(route->inviteRows()[0]->acceptButton(), Qt::LeftButton);
        // The refresh ends the chain: once it is counted, the accept, the team load and the second
        // reload must already be recorded, as the checks below do not wait.
        QVERIFY(settings_test::settle([&] { return m_refreshes == 1; }));
        QCOMPARE(m_calls, QStringList({"accept:i1", "loadTeams"}));
        QCOMPARE(m_inviteReloads, 2); // the main window's list, the one every view shows
        // The main window reloaded them and told its views: the page shows what it holds now.
        m_invites = {invite("i2", "")};
        route->bloc()->add(ReadAccountEvent{});
        QVERIFY(settings_test::settle([&] { return route->inviteRows().size() == 1; }));
        QCOMPARE(route->invitesCaption()->text(), QString("Pending invitations (1)"));
        m_invites.clear();
        route->bloc()->add(ReadAccountEvent{});
        QVERIFY(settings_test::settle([&] { return route->inviteRows().isEmpty(); }));
        // With no invitations the caption and the group are hidden, instead of showing a count of
        // zero.
        QVERIFY(!route->invitesCaption()->isVisible());
        QVERIFY(!route->invitesGroup()->isVisible());
    }

    void rowsAreKeptFromOneStateToTheNext()
    {
        auto route = page();
        QVERIFY(route);
        // Keeps the widget pointers, to be compared with the rows shown after the data has
        // changed.
        const QList<AccountTeamRow *> before = route->teamRows();
        QVERIFY(before[0]->isActiveMarked());
        QVERIFY(!before[1]->isActiveMarked());
        m_teams[1] = team("B", "member", "Renamed");
        m_active = "B";
        route->bloc()->add(ReadAccountEvent{});
        QVERIFY(settings_test::settle([&] { return route->teamRows()[1]->isActiveMarked(); }));
        // Compares addresses, so a row rebuilt with the same content would fail here.
        QCOMPARE(route->teamRows(), before); // the same widgets, updated
        QCOMPARE(before[1]->team().name(), QString("Renamed"));
        QVERIFY(!before[0]->isActiveMarked());
        // One team left: no handle.
        m_teams = {team("A", "owner")};
        route->bloc()->add(ReadAccountEvent{});
        QVERIFY(settings_test::settle([&] { return route->teamRows().size() == 1; }));
        // A's widget survives the removal of B and C, and even A's lost active mark two states
        // earlier did not replace it.
        QCOMPARE(route->teamRows()[0], before[0]);
        QVERIFY(!route->teamRows()[0]->hasHandle());
        // A is an owner here, so its button manages the team instead of leaving it.
        QCOMPARE(route->teamRows()[0]->actionButton()->label(), translate("team_manage"));
    }

    void dangerRowTintsRedWhileHovered()
    {
        auto route = page();
        QVERIFY(route);
        AccountDangerRow *danger = route->dangerRow();
        // The row as drawn, laid on mid grey: a translucent tint shows the way it shifts it.
        auto drawn = [danger] {
            QImage image(danger->size(), QImage::Format_ARGB32);
            image.fill(QColor(128, 128, 128));
            QPainter p(&image);
            p.drawImage(0, 0, danger->grab().toImage());
            p.end();
            // A single pixel near the left edge at mid height, so that no glyph can influence the
            // colour being compared.
            return image.pixelColor(4, danger->height() / 2); // the margin, clear of the texts
        };
        const QColor rest = drawn();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(danger, &enter);
        const QColor hovered = drawn();
        const QColor red = CurrentTheme::instance().colors().red;
        // Towards the theme's red: its strongest channel gains on the others.
        QVERIFY2(hovered != rest, qPrintable(hovered.name()));
        // Compares directions, not exact colours, so it holds for whatever red the theme has. If
        // rest is 128/128 in red and green and hovered is 140/120, the difference grows from 0 to
        // 20, which must agree with the theme's red having more red than green.
        QVERIFY(((hovered.red() - hovered.green()) - (rest.red() - rest.green()) > 0) == (red.red() > red.green()));
        QVERIFY(((hovered.red() - hovered.blue()) - (rest.red() - rest.blue()) > 0) == (red.red() > red.blue()));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(danger, &leave);
        // Leaving must restore the exact resting colour, with no trace of the tint.
        QCOMPARE(drawn(), rest);
    }
};

QTEST_MAIN(TestAccountPage)
#include "tst_account_page.moc"
