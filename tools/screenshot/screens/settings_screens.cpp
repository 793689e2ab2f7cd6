// The settings page, the report editor, the team, invitation, account, password, deletion,
// feedback and connect-AI screens, with sample data and no backend.

#include "screen_registry.h"

#include "all_services.h"
#include "resources/widgets/dialogs/change_password_dialog.h"
#include "resources/widgets/dialogs/connect_ai_dialog.h"
#include "resources/widgets/dialogs/create_team_dialog.h"
#include "resources/widgets/dialogs/delete_account_dialog.h"
#include "resources/widgets/dialogs/feedback_dialog.h"
#include "resources/widgets/dialogs/pending_invites_dialog.h"
#include "resources/widgets/dialogs/team_management_dialog.h"
#include "resources/widgets/dialogs/time_picker_dialog.h"
#include "resources/widgets/dialogs/version_check_dialog.h"
#include "routes/account/account_route.h"
#include "routes/settings/global_settings_route.h"
#include "routes/settings/widgets/appearance_controls.h"
#include "routes/settings/widgets/reports/reports_settings_section.h"
#include "routes/settings/widgets/reports/dialog/report_subscription_dialog.h"
#include "services/auth/firebase_app.h"
#include "services/auth/firebase_auth.h"
#include "services/portfolio/team_service.h"
#include "services/server_communication/auth_server_service.h"
#include "services/server_communication/auth_token_provider.h"
#include "services/server_communication/team_server_service.h"
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/app_theme.h"
#include "system/theme/current_theme.h"
#include "system/theme/system_appearance.h"
#include "system/theme/theme_data.h"
#include "utils/time_source.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>

namespace {

// Sidebar width handed to the dialogs that ask for one. The pages get theirs through link()
// instead, which reports 0.
constexpr double kSidebar = 200;

// Build step for the screens that do their work in the second callback, which opens a dialog over
// the otherwise empty window.
void nothing(ScreenContext &) {}

// Fills the window with one page, without margins. The layout makes the window the parent of the
// page, so the page needs no deletion of its own. Call it once per window, as a widget can have
// one layout only.
void place(ScreenContext &ctx, QWidget *screen)
{
    auto *layout = new QVBoxLayout(ctx.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
}

// Three records in the form ReportSubscription::fromMap reads, chosen to differ: a weekly e-mail
// report with two recipients, a disabled Slack report that carries an error, and a monthly one
// with a very long address. waitForReports counts on exactly three, so a record added here must be
// counted there too.
JsonList sampleReports()
{
    return {
        Json::parse(R"({"id":"r1","channel":"email","frequency":"weekly","weekday":1,"hour":9,"timezone":"UTC",)"
R"("recipients":["growth-team@example.com","ceo@example.com"],"enabled":true,"nextRunAt":"2030-03-04T09:00:00Z",)"
R"("lastSentAt":"2030-02-25T09:00:00Z"})"),
        Json::parse(R"({"id":"r2","channel":"slack","frequency":"daily","hour":7,"timezone":"America/Los_Angeles",)"
R"("slackWebhookSet":true,"slackWebhookHint":"#aso-daily","applicationIds":["a","b","c"],"enabled":false,)"
R"("lastError":"Slack answered 404: channel_not_found"})"),
        Json::parse(R"({"id":"r3","channel":"email","frequency":"monthly","monthDay":28,"hour":18,"timezone":"UTC",)"
R"("recipients":["a.very.long.address.for.someone@subsidiary.example.com"],"applicationIds":["a"],"enabled":true})"),
    };
}

// Four applications, one in each category. Their ids are app1 to app4, without a hyphen; the
// e-mail report screen selects "app1" by that id.
QList<Application> sampleApps()
{
    QList<Application> apps;
    const QList<QPair<QString, QString>> rows{{"Pixel Journal – Daily Diary & Mood Tracker", "myApps"}, {"Acme Budget", "clients"},
                                              {"Sleep Sounds Pro", "research"}, {"Rival Notes", "competitors"}};
    int i = 0;
    for (const auto &[name, category] : rows) {
        Application::Fields f;
        // The increment happens here and the next line reads the new value, so the first row gets
        // the id app1 and the store id 1001.
        f.id = QStringLiteral("app%1").arg(++i);
        f.appId = QString::number(1000 + i);
        f.appName = name;
        f.category = category;
        apps.append(Application(f));
    }
    return apps;
}

// A stand-in of the product site on a loopback port that serves the ten preset team avatars
// (drawn here: a coloured disc with a light ring), so the avatar pictures show; the kit's site
// address points at it from then on.
QString sampleSite()
{
    // Kept for the whole process: the first call starts the server, later calls return its
    // address. A second server would not help, since the address is also stored in the kit
    // environment.
    static QString base;
    if (!base.isEmpty())
        return base;
    // Owned by the application and not by a window, because `base` goes on pointing at it after
    // the window of the first screen is gone.
    auto *server = new QTcpServer(qApp);
    server->listen(QHostAddress::LocalHost, 0);
    QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // emptied each time.
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                // A request may arrive in pieces, with readyRead for each. What has come so far is
                // kept in a property of the socket and joined with the new bytes.
                const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                socket->setProperty("head", head);
                // Waits for the blank line that ends the request header. The second test keeps
                // bytes that arrive after the answer from causing another one.
                if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                // The second word of the request line is the path: "GET /avatars/avatar_4.png
                // HTTP/1.1" gives "/avatars/avatar_4.png".
                const QByteArray path = head.split(' ').value(1);
                // Takes what follows the last underscore, "4.png", and of that the part before the
                // first dot, so the number is 4. A path without a number gives 0 and still gets a
                // picture.
                const int number = QString::fromLatin1(path).section(QLatin1Char('_'), -1).section(QLatin1Char('.'), 0, 0).toInt();
                QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
                // Steps of 36 degrees give ten different hues for the numbers 1 to 10. Avatar 4
                // gets hue 144 behind and, half a turn further, 324 for the disc; avatar 10 wraps
                // round to 0.
                image.fill(QColor::fromHsv((number * 36) % 360, 150, 230));
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(QColor(255, 255, 255, 200), 8));
                p.setBrush(QColor::fromHsv((number * 36 + 180) % 360, 120, 250));
                // Centred: 22 before, 52 across and 22 after make the 96 pixels of the image. The
                // 8 pixel pen lies half outside this rectangle, so the ring reaches from 18 to 78.
                p.drawEllipse(QRectF(22, 22, 52, 52));
                // Ends the drawing before the image is encoded; otherwise the painter would stay
                // active on it until the end of the lambda.
                p.end();
                QByteArray body;
                QBuffer buffer(&body);
                image.save(&buffer, "PNG");
                // The length is that of the encoded picture, so the client knows when it has all
                // of it; the closing announced here is done by the next statement.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                // Closes only after the bytes just written have been sent, so the picture is not
                // cut off.
                socket->disconnectFromHost();
            });
            // The sockets are children of the server, which lives as long as the application.
            // Without this they would pile up with every picture fetched.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // Set after listen, since the port is not known earlier. From here on the early return above
    // applies.
    base = QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort());
    KitEnvironment::current().siteAddress = base;
    return base;
}

// Runs the event loop for a while (pictures from the sample site arrive).
void pause(int ms)
{
    // A fixed span, not a condition: it always takes the full time, even if the pictures arrive
    // sooner. It suits cases where the code has nothing to ask whether they are there; otherwise
    // waitFor is the better choice.
    const qint64 until = TimeSource::instance().monotonicMillis() + ms;
    while (TimeSource::instance().monotonicMillis() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Starts the sample site if it is not running yet. The number must stand between the last
// underscore and the dot, as the server reads it from there.
QString sampleAvatar(int number) { return sampleSite() + QStringLiteral("/avatars/avatar_%1.png").arg(number); }

// Two invitations that differ in how much they carry: the first has a long team name, a role and
// an avatar, the second names its inviter by e-mail address and leaves role and avatar unset.
// Building them starts the sample site.
QList<PendingInvite> sampleInvites()
{
    PendingInvite::Fields a;
    a.id = "1";
    a.teamName = "Acme Corporation International Marketing";
    a.invitedBy = "Dana Whitfield";
    a.role = "viewer";
    a.teamAvatar = sampleAvatar(4);
    PendingInvite::Fields b;
    b.id = "2";
    b.teamName = "";
    b.invitedBy = "lee@example.com";
    return {PendingInvite(a), PendingInvite(b)};
}

// Fills the team service with three teams, t1 to t3, one for each of the roles owner, member and
// viewer. Use it where the list is enough; for the members of a team sampleTeamDetails is needed,
// which installs a different service in the same place.
void sampleTeams()
{
    // Made without an endpoint, so the teams come from the local list set below; the callback is a
    // coroutine that completes at once.
    auto teams = std::make_shared<TeamService>(nullptr, [](QString) -> QCoro::Task<void> { co_return; });
    QList<Team> list;
    const QList<std::tuple<QString, QString, int>> rows{{"Morvale Growth", "owner", 6}, {"Client: Acme Corporation International", "member", 1},
                                                        {"Research lab", "viewer", 3}};
    int i = 0;
    for (const auto &[name, role, count] : rows) {
        Team::Fields f;
        f.id = QStringLiteral("t%1").arg(++i);
        f.name = name;
        f.role = role;
        f.memberCount = count;
        // `i` was raised above, so 1 means the first team. The other two stay without an avatar,
        // and the page shows both cases.
        if (i == 1)
            f.avatar = sampleAvatar(3);
        list.append(Team(f));
    }
    teams->reorderLocal(list);
    AllServices::instance().teamService = teams;
}

// A session with a token, for the sample endpoints below.
class SampleSession : public AuthTokenProvider {
public:
    // The coroutine completes without waiting, so a request gets its token at once. The team id
    // below is the t1 that the sample teams and the details answer also use.
    QCoro::Task<std::optional<QString>> getIdToken() override { co_return QStringLiteral("sample"); }
    std::optional<QString> activeTeamId() const override { return QStringLiteral("t1"); }
};

// A loopback server that answers every request with the same JSON body.
QString fixedAnswerServer(QObject *owner, const QByteArray &body)
{
    // Belongs to the owner passed in, here the window of the screen, so each screen has its own
    // server and its own answer.
    auto *server = new QTcpServer(owner);
    server->listen(QHostAddress::LocalHost, 0);
    // The body is captured by value because requests arrive long after this function has returned
    // and the caller's array is gone.
    QObject::connect(server, &QTcpServer::newConnection, server, [server, body] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, body] {
                const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                socket->setProperty("head", head);
                // Answers once per connection, and only when the whole request header is in. Path
                // and method are not looked at, so one server can serve just one kind of answer.
                if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                // The answer announces the closing of the connection, so each request comes on a
                // new socket; pending bytes are still sent before it closes.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // The address carries the /api/v1 prefix that the services get as their base; as the server
    // ignores the path, whatever they append gets the same answer.
    return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(server->serverPort());
}

// A team service whose details come from the loopback server: five members and two invitations.
void sampleTeamDetails(QObject *owner)
{
    // Static because the services below receive its address and are kept in AllServices beyond
    // this call; a local object would leave them with a dangling pointer.
    static SampleSession session;
    // The id and the five members agree with the Team that the two management screens hand to
    // their dialog. One member has a very long address and one is listed with the viewer role by
    // an address rather than a name. The invitations run until 2099, so they do not lapse as time
    // passes.
    const QByteArray details = R"({"id":"t1","name":"Morvale Growth","users":[)"
R"({"id":1,"name":"Ann Morvale","email":"ann@example.com","pivot":{"role":"owner"}},)"
R"({"id":2,"name":"Dana Whitfield","email":"dana.whitfield@acme-corporation-international.example.com","pivot":{"role":"member"}},)"
R"({"id":3,"name":"Lee Park","email":"lee@example.com","pivot":{"role":"member"}},)"
R"({"id":4,"name":"","email":"intern@example.com","pivot":{"role":"viewer"}},)"
R"({"id":5,"name":"Sam Ortiz","email":"sam@example.com","pivot":{"role":"viewer"}}],)"
R"("invites":[{"email":"new.hire@example.com","role":"member","expires_at":"2099-01-01T00:00:00Z","created_at":"2030-01-01T00:00:00Z"},)"
R"({"email":"auditor@example.com","role":"viewer","expires_at":"2099-01-01T00:00:00Z","created_at":"2030-01-01T00:00:00Z"}]})";
    auto endpoint = std::make_shared<TeamServerService>(&session);
    endpoint->setBaseUrl(fixedAnswerServer(owner, details));
    // A single attempt, so a failing request ends quickly and is not repeated while waitFor counts
    // its two seconds.
    endpoint->maxAttempts = 1;
    AllServices::instance().teamServerService = endpoint;
    // Both entries are replaced, and the team service gets the same endpoint and session, so
    // requests through either of them reach the loopback server.
    AllServices::instance().teamService =
        std::make_shared<TeamService>(endpoint, [](QString) -> QCoro::Task<void> { co_return; }, &session);
}

// The teams the deletion dialog lists as solely owned: one with other members, one without.
void sampleSoleOwnerTeams(QObject *owner)
{
    // Static for the same reason as in sampleTeamDetails: the service keeps using the session
    // after this function has ended.
    static SampleSession session;
    auto endpoint = std::make_shared<AuthServerService>(&session);
    // The answer is a bare array, not an object. The two teams differ in what matters to a
    // deletion: five members in one, the owner alone in the other.
    endpoint->setBaseUrl(fixedAnswerServer(owner, R"([{"name":"Morvale Growth","member_count":5},{"name":"Side Project","member_count":1}])"));
    endpoint->maxAttempts = 1;
    AllServices::instance().authServerService = endpoint;
}

// Runs the event loop until the condition holds or two seconds have passed.
template <typename Condition>
void waitFor(Condition condition)
{
    // A monotonic clock, so a change of the system time can neither shorten nor stretch the wait.
    const qint64 until = TimeSource::instance().monotonicMillis() + 2000;
    // The condition is tested first: if it already holds, no event is processed. Running out of
    // time is not reported; the caller goes on, and the screen is taken in the state reached by
    // then. The condition must therefore cope with a widget that is not there yet.
    while (!condition() && TimeSource::instance().monotonicMillis() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The connection to a main window that is not there. The width is 0 because a page placed by
// place() has the window to itself; a screen that needs more, such as the account page, sets it on
// the returned copy.
MainWindowLink link()
{
    MainWindowLink l;
    l.sidebarWidth = [] { return 0.0; };
    return l;
}

// Opens a dialog over the window of the screen. The builder receives the scope and returns the new
// dialog. The two report editors pass false for `dismissible`.
void openIn(ScreenContext &ctx, const DialogBuilder &builder, bool dismissible = true)
{
    openBlurDialog(builder, ctx.window, dismissible);
}

void buildSettingsPage(ScreenContext &ctx)
{
                                  // Set before the page is made, so the sample sources are in
                                  // place whenever it asks for them. This is a static member and
                                  // stays set after the screen; the lambdas capture nothing, so
                                  // nothing they need can go away.
                                  GlobalSettingsRoute::reportSources = [] {
                                      ReportsSettingsBloc::Sources s;
                                      s.backend.teamId = [] { return std::optional<QString>("t1"); };
                                      // Ignores the team id and parses the three sample records
                                      // anew on each call, through the same fromMap that reads
                                      // stored reports.
                                      s.fetchAll = [](QString) -> QCoro::Task<QList<ReportSubscription>> {
                                          QList<ReportSubscription> records;
                                          for (const Json &map : sampleReports()) records.append(ReportSubscription::fromMap(map));
                                          co_return records;
                                      };
                                      s.localTimezone = []() -> QCoro::Task<QString> { co_return QStringLiteral("UTC"); };
                                      s.applications = [] { return sampleApps(); };
                                      s.currentUserEmail = [] { return QStringLiteral("ann@example.com"); };
                                      return s;
                                  };
                                  place(ctx, new GlobalSettingsRoute(link()));
}

// The reports card has its three reports (it loads them after the page is built).
void waitForReports(ScreenContext &ctx)
{
    waitFor([&ctx] {
        // False as long as the section is not found or has fewer tiles than sampleReports has
        // records. If the two numbers drift apart, the wait runs its full two seconds.
        auto *reports = ctx.window->findChild<ReportsSettingsSection *>();
        return reports && reports->tiles().size() == 3;
    });
}

ScreenRegistrar settingsPage({"settings", "the settings page with three reports", QSize(1100, 1500), buildSettingsPage, waitForReports});

// The language list open under the settings page's language button: every language's own name.
ScreenRegistrar settingsLanguageMenu({"settings_language_menu", "the settings page with its language list open", QSize(1100, 1500),
                                      buildSettingsPage,
                                      [](ScreenContext &ctx) {
                                          // The tiles come in after the page is built and could
                                          // still move its content, so the list is opened after
                                          // they have arrived.
                                          waitForReports(ctx);
                                          auto *button = ctx.window->findChild<LanguageButton *>();
                                          if (!button)
                                              return;
                                          // Only the release is sent, which is what opens the
                                          // list. The point (5, 5) lies inside the button and is
                                          // given in both local and global coordinates. The button
                                          // state after a release is empty, hence NoButton.
                                          QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)),
                                                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                                          // sendEvent delivers at once and does not take
                                          // ownership, so the event can live on the stack;
                                          // postEvent would need one on the heap.
                                          QCoreApplication::sendEvent(button, &release);
                                      }});

// The settings page built in the other theme and switched while shown: what a theme change made
// on the page looks like right after it.
ScreenRegistrar settingsThemeSwitched({"settings_theme_switched", "the settings page right after a theme switch made on it",
                                       QSize(1100, 1500),
                                       [](ScreenContext &ctx) {
                                           // Remembers the theme of the run and applies the
                                           // opposite one: in a dark run, `dark` is true, the page
                                           // is built in light and the second callback switches it
                                           // to dark. The picture thus ends in the theme that was
                                           // asked for.
                                           const bool dark = CurrentTheme::instance().isDark();
                                           // The two callbacks share no variables, so the value
                                           // travels as a property of the window.
                                           ctx.window->setProperty("targetDark", dark);
                                           applyTheme(ThemeData::build(dark ? ThemeData::Brightness::light : ThemeData::Brightness::dark,
                                                                       SystemAppearance::fallbackAccent()));
                                           buildSettingsPage(ctx);
                                       },
                                       [](ScreenContext &ctx) {
                                           // Read from the window and not from CurrentTheme, which
                                           // by now reports the opposite theme that the first
                                           // callback applied.
                                           const bool dark = ctx.window->property("targetDark").toBool();
                                           applyTheme(ThemeData::build(dark ? ThemeData::Brightness::dark : ThemeData::Brightness::light,
                                                                       SystemAppearance::fallbackAccent()));
                                           // What the theme's state machine tells the page on a switch.
                                           if (auto *page = ctx.window->findChild<GlobalSettingsRoute *>())
                                               page->bloc()->add(ReadGlobalSettingsEvent{});
                                       }});

ScreenRegistrar reportEmail({"report_editor_email", "the report editor for a new e-mail report", QSize(1100, 860), nothing,
                             [](ScreenContext &ctx) {
                                 openIn(ctx, [](DialogScope scope) {
                                     auto *bloc = new ReportSubscriptionDialogBloc(sampleApps(), ReportChannel::email,
                                                                                   "ann@example.com", std::nullopt, "Europe/Berlin", {});
                                     bloc->add(AddRecipientReportSubscriptionDialogEvent{"marketing.lead@example.com"});
                                     // Leaves the "all applications" choice before one is picked,
                                     // so the editor shows a selection with app1, Pixel Journal,
                                     // in it.
                                     bloc->add(ChangeAllAppsReportSubscriptionDialogEvent{false});
                                     bloc->add(ToggleApplicationReportSubscriptionDialogEvent{"app1"});
                                     return new ReportSubscriptionDialog(bloc, kSidebar, scope);
                                 }, false);
                                 // The queued events have all been handled.
                                 waitFor([&ctx] {
                                     // Checks one effect of each of the three events: two
                                     // recipients, the "all" choice off and app1 selected. Waiting
                                     // for the first alone could catch the editor between two
                                     // events.
                                     auto *dialog = ctx.window->findChild<ReportSubscriptionDialog *>();
                                     return dialog && dialog->bloc()->recipients().size() == 2 && !dialog->bloc()->allApps() &&
                                            dialog->bloc()->isApplicationSelected("app1");
                                 });
                             }});

ScreenRegistrar reportSlack({"report_editor_slack", "the report editor for a stored Slack report", QSize(1100, 860), nothing,
                             [](ScreenContext &ctx) {
                                 openIn(ctx, [](DialogScope scope) {
                                     // A stored record is passed on, so the editor opens with its
                                     // values instead of starting a new report. Day 31 is the
                                     // highest a month can have. No event is sent to the bloc, and
                                     // so nothing has to be waited for.
                                     auto existing = ReportSubscription::fromMap(Json::parse(
                                         R"({"id":"r2","channel":"slack","frequency":"monthly","monthDay":31,"hour":7,"slackWebhookSet":true,"slackWebhookHint":"#aso-daily"})"));
                                     auto *bloc = new ReportSubscriptionDialogBloc(sampleApps(), ReportChannel::slack, "", existing, "Europe/Berlin", {});
                                     return new ReportSubscriptionDialog(bloc, kSidebar, scope);
                                 }, false);
                             }});

ScreenRegistrar teamManagement({"team_management", "team management as the owner", QSize(1100, 860), nothing,
                                [](ScreenContext &ctx) {
                                    // Comes before the dialog, which loads its details from the
                                    // services installed here.
                                    sampleTeamDetails(ctx.window);
                                    openIn(ctx, [](DialogScope scope) {
                                        Team::Fields f;
                                        f.id = "t1";
                                        f.name = "Morvale Growth";
                                        // The role the dialog works with is the one in this Team;
                                        // the members and invitations come from the server's
                                        // answer.
                                        f.role = "owner";
                                        f.memberCount = 5;
                                        f.avatar = sampleAvatar(3);
                                        return new TeamManagementDialog(Team(f), kSidebar, scope);
                                    });
                                    waitFor([&ctx] {
                                        auto *dialog = ctx.window->findChild<TeamManagementDialog *>();
                                        // Waits until the details have arrived. The dialog is
                                        // looked up again on each round, and a missing one counts
                                        // as not ready.
                                        return dialog && !dialog->isLoading();
                                    });
                                }});

ScreenRegistrar teamManagementMember({"team_management_member", "team management as a member: the lists without the owner's controls",
                                      QSize(1100, 860), nothing, [](ScreenContext &ctx) {
                                          // The same answer as for the owner, so the two screens
                                          // differ through the role given below, and through the
                                          // avatar, which is left out here.
                                          sampleTeamDetails(ctx.window);
                                          openIn(ctx, [](DialogScope scope) {
                                              Team::Fields f;
                                              f.id = "t1";
                                              f.name = "Morvale Growth";
                                              f.role = "member";
                                              f.memberCount = 5;
                                              return new TeamManagementDialog(Team(f), kSidebar, scope);
                                          });
                                          waitFor([&ctx] {
                                              auto *dialog = ctx.window->findChild<TeamManagementDialog *>();
                                              return dialog && !dialog->isLoading();
                                          });
                                      }});

ScreenRegistrar createTeam({"create_team", "the create-team dialog", QSize(1100, 700), nothing,
                            [](ScreenContext &ctx) {
                                // Started before the dialog opens, so the kit's site address
                                // already points at the loopback server when the avatars are
                                // requested.
                                sampleSite();
                                openIn(ctx, [](DialogScope scope) { return new CreateTeamDialog(kSidebar, scope); });
                                // Gives the avatar pictures time to be fetched and drawn, as there
                                // is nothing here to ask whether they have arrived.
                                pause(400);
                            }});

ScreenRegistrar invitations({"invitations", "two pending invitations", QSize(1100, 700), nothing,
                             [](ScreenContext &ctx) {
                                 // Made before the dialog, which also starts the site that serves
                                 // the avatar, and captured by value, so the builder does not
                                 // depend on this local.
                                 const QList<PendingInvite> invites = sampleInvites();
                                 openIn(ctx, [invites](DialogScope scope) { return new PendingInvitesDialog(invites, scope); });
                                 pause(400);
                             }});

// A signed-in user for the account page's header; every operation of the service fails.
class SignedInAuth final : public FirebaseAuth {
public:
    // Builds the same user on each call, with a verified address, so the page sees a signed-in
    // account at any time. The long address shows how the header copes with it.
    std::optional<AuthUser> currentUser() const override
    {
        AuthUser user;
        user.uid = QStringLiteral("u1");
        user.email = QStringLiteral("ann.morvale@morvale-studio.example.com");
        user.emailVerified = true;
        return user;
    }
    // This and the next method throw. They contain no co_await or co_return and so are ordinary
    // functions: the exception leaves the call itself and is not stored in a task. The methods
    // after them complete without doing anything, and getIdToken yields no token.
    QCoro::Task<AuthUser> signInWithEmailAndPassword(QString, QString) override { throw std::runtime_error("offline"); }
    QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString, QString) override { throw std::runtime_error("offline"); }
    QCoro::Task<void> signOut() override { co_return; }
    QCoro::Task<void> reload() override { co_return; }
    QCoro::Task<std::optional<QString>> getIdToken(bool) override { co_return std::nullopt; }
    QCoro::Task<void> sendEmailVerification() override { co_return; }
    QCoro::Task<void> sendPasswordResetEmail(QString) override { co_return; }
    QCoro::Task<void> updateDisplayName(QString) override { co_return; }
    QCoro::Task<void> reauthenticateWithPassword(QString, QString) override { co_return; }
    QCoro::Task<void> updatePassword(QString) override { co_return; }
    QCoro::Task<void> deleteUser() override { co_return; }
};

ScreenRegistrar account({"account", "the account page with three teams", QSize(1100, 900),
                         [](ScreenContext &ctx) {
                             // Static because the pointer is handed over and used after this
                             // callback has returned.
                             static SignedInAuth signedIn;
                             FirebaseApp::setAuthForTesting(&signedIn);
                             sampleTeams();
                             MainWindowLink withInvites = link();
                             withInvites.pendingInvites = [] { return sampleInvites(); };
                             AccountBloc::Sources sources;
                             // t1 is the first of the sample teams, Morvale Growth, in which the
                             // user is the owner; it has to be an id that sampleTeams creates.
                             sources.activeTeamId = [] { return QStringLiteral("t1"); };
                             place(ctx, new AccountRoute(withInvites, sources));
                         },
                         {}});

ScreenRegistrar changePassword({"change_password", "the password dialog with an error", QSize(1100, 700), nothing,
                                [](ScreenContext &ctx) {
                                    openIn(ctx, [](DialogScope scope) {
                                        auto *d = new ChangePasswordDialog(kSidebar, scope);
                                        // Submits the dialog as it was created, with no password
                                        // entered, and this brings up the error the screen shows.
                                        // It happens inside the builder, before the dialog is
                                        // handed over.
                                        d->submit();
                                        return d;
                                    });
                                }});

ScreenRegistrar deleteAccount({"delete_account", "the account deletion dialog", QSize(1100, 700), nothing,
                               [](ScreenContext &ctx) {
                                   sampleSoleOwnerTeams(ctx.window);
                                   DeleteAccountDialog *dialog = nullptr;
                                   // Keeps the pointer that the builder creates. This relies on
                                   // the builder having run by the time openIn returns, as the
                                   // next line already uses the pointer. The reference capture is
                                   // valid for the same reason.
                                   openIn(ctx, [&dialog](DialogScope scope) { return dialog = new DeleteAccountDialog(kSidebar, scope); });
                                   // The dialog first asks for the teams that the user alone owns;
                                   // the picture has to wait for that list.
                                   waitFor([&dialog] { return !dialog->teamsLoading(); });
                               }});

ScreenRegistrar deleteAccountPassword({"delete_account_password", "the account deletion dialog at its password stage", QSize(1100, 700),
                                       nothing, [](ScreenContext &ctx) {
                                           sampleSoleOwnerTeams(ctx.window);
                                           DeleteAccountDialog *dialog = nullptr;
                                           openIn(ctx, [&dialog](DialogScope scope) { return dialog = new DeleteAccountDialog(kSidebar, scope); });
                                           // The loading has to be over before goOn, so that the
                                           // dialog moves on from a stage with its team list
                                           // complete.
                                           waitFor([&dialog] { return !dialog->teamsLoading(); });
                                           dialog->goOn();
                                           // The text goes into the editor inside the field, so
                                           // the stage is shown with a password already typed.
                                           dialog->passwordField()->editor()->setText(QStringLiteral("correct horse"));
                                       }});

ScreenRegistrar feedback({"feedback", "the feedback dialog", QSize(1100, 700), nothing,
                          [](ScreenContext &ctx) { openIn(ctx, [](DialogScope scope) { return new FeedbackDialog(kSidebar, scope); }); }});

ScreenRegistrar connectAi({"connect_ai", "the connect-AI dialog after a copy", QSize(1100, 700), nothing,
                           [](ScreenContext &ctx) {
                               openIn(ctx, [](DialogScope scope) {
                                   auto *d = new ConnectAiDialog(kSidebar, scope);
                                   // Called before the dialog is returned, so it appears in the
                                   // state it has right after copying.
                                   d->copy();
                                   return d;
                               });
                           }});

// Five minutes past nine: both parts have a single digit, so the picture shows how the picker
// writes such values.
ScreenRegistrar timePicker({"time_picker", "the time picker", QSize(900, 600), nothing,
                            [](ScreenContext &ctx) { openIn(ctx, [](DialogScope scope) { return new TimePickerDialog(TimeOfDay{9, 5}, scope); }); }});

ScreenRegistrar versionCheck({"settings_version_check", "the version check over four apps", QSize(1100, 700), nothing,
                              [](ScreenContext &ctx) {
                                  openIn(ctx, [](DialogScope scope) {
                                      VersionCheckDialog::Hooks hooks;
                                      int n = 0;
                                      // The count lives in the lambda, which is why it is mutable:
                                      // a copy of the hook would count for itself. Over the four
                                      // sample applications it gives three outcomes: the first has
                                      // version 4.2.0, the second fails, and the third and fourth
                                      // have nothing newer.
                                      hooks.newerVersion = [n](Application) mutable -> QCoro::Task<std::optional<QString>> {
                                          if (++n == 2)
                                              throw std::runtime_error("store");
                                          co_return n == 1 ? std::optional<QString>("4.2.0") : std::nullopt;
                                      };
                                      hooks.createVersion = [](Application) -> QCoro::Task<void> { co_return; };
                                      // Completes at once, so any pauses the dialog makes through
                                      // this hook take no time and the check runs through without
                                      // delay.
                                      hooks.sleep = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
                                      return new VersionCheckDialog(sampleApps(), hooks, scope);
                                  });
                              }});

} // namespace
