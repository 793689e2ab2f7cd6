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
#include "routes/settings/widgets/reports/dialog/report_subscription_dialog.h"
#include "services/portfolio/team_service.h"

#include <QVBoxLayout>

namespace {

constexpr double kSidebar = 200;

void nothing(ScreenContext &) {}

void place(ScreenContext &ctx, QWidget *screen)
{
    auto *layout = new QVBoxLayout(ctx.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
}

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

QList<Application> sampleApps()
{
    QList<Application> apps;
    const QList<QPair<QString, QString>> rows{{"Pixel Journal – Daily Diary & Mood Tracker", "myApps"}, {"Acme Budget", "clients"},
                                              {"Sleep Sounds Pro", "research"}, {"Rival Notes", "competitors"}};
    int i = 0;
    for (const auto &[name, category] : rows) {
        Application::Fields f;
        f.id = QStringLiteral("app%1").arg(++i);
        f.appId = QString::number(1000 + i);
        f.appName = name;
        f.category = category;
        apps.append(Application(f));
    }
    return apps;
}

void sampleTeams()
{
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
        list.append(Team(f));
    }
    teams->reorderLocal(list);
    AllServices::instance().teamService = teams;
}

MainWindowLink link()
{
    MainWindowLink l;
    l.sidebarWidth = [] { return 0.0; };
    return l;
}

void openIn(ScreenContext &ctx, const DialogBuilder &builder, bool dismissible = true)
{
    openBlurDialog(builder, ctx.window, dismissible);
}

ScreenRegistrar settingsPage({"settings", "the settings page with three reports", QSize(1100, 1500),
                              [](ScreenContext &ctx) {
                                  GlobalSettingsRoute::reportSources = [] {
                                      ReportsSettingsBloc::Sources s;
                                      s.backend.teamId = [] { return std::optional<QString>("t1"); };
                                      s.fetchAll = [](QString) -> QCoro::Task<JsonList> { co_return sampleReports(); };
                                      s.localTimezone = []() -> QCoro::Task<QString> { co_return QStringLiteral("UTC"); };
                                      s.applications = [] { return sampleApps(); };
                                      s.currentUserEmail = [] { return QStringLiteral("ann@example.com"); };
                                      return s;
                                  };
                                  place(ctx, new GlobalSettingsRoute(link()));
                              },
                              {}});

ScreenRegistrar reportEmail({"report_editor_email", "the report editor for a new e-mail report", QSize(1100, 860), nothing,
                             [](ScreenContext &ctx) {
                                 openIn(ctx, [](DialogScope scope) {
                                     auto *bloc = new ReportSubscriptionDialogBloc(sampleApps(), ReportChannel::email,
                                                                                   "ann@example.com", std::nullopt, "Europe/Berlin", {});
                                     bloc->add(AddRecipientReportSubscriptionDialogEvent{"marketing.lead@example.com"});
                                     bloc->add(ChangeAllAppsReportSubscriptionDialogEvent{false});
                                     bloc->add(ToggleApplicationReportSubscriptionDialogEvent{"app1"});
                                     return new ReportSubscriptionDialog(bloc, kSidebar, scope);
                                 }, false);
                             }});

ScreenRegistrar reportSlack({"report_editor_slack", "the report editor for a stored Slack report", QSize(1100, 860), nothing,
                             [](ScreenContext &ctx) {
                                 openIn(ctx, [](DialogScope scope) {
                                     auto existing = ReportSubscription::fromMap(Json::parse(
                                         R"({"id":"r2","channel":"slack","frequency":"monthly","monthDay":31,"hour":7,"slackWebhookSet":true,"slackWebhookHint":"#aso-daily"})"));
                                     auto *bloc = new ReportSubscriptionDialogBloc(sampleApps(), ReportChannel::slack, "", existing, "Europe/Berlin", {});
                                     return new ReportSubscriptionDialog(bloc, kSidebar, scope);
                                 }, false);
                             }});

ScreenRegistrar teamManagement({"team_management", "team management as the owner", QSize(1100, 860), nothing,
                                [](ScreenContext &ctx) {
                                    openIn(ctx, [](DialogScope scope) {
                                        Team::Fields f;
                                        f.id = "t1";
                                        f.name = "Morvale Growth";
                                        f.role = "owner";
                                        return new TeamManagementDialog(Team(f), kSidebar, scope);
                                    });
                                }});

ScreenRegistrar createTeam({"create_team", "the create-team dialog", QSize(1100, 700), nothing,
                            [](ScreenContext &ctx) { openIn(ctx, [](DialogScope scope) { return new CreateTeamDialog(kSidebar, scope); }); }});

ScreenRegistrar invitations({"invitations", "two pending invitations", QSize(1100, 700), nothing,
                             [](ScreenContext &ctx) {
                                 openIn(ctx, [](DialogScope scope) {
                                     PendingInvite::Fields a;
                                     a.id = "1";
                                     a.teamName = "Acme Corporation International Marketing";
                                     a.invitedBy = "Dana Whitfield";
                                     a.role = "viewer";
                                     PendingInvite::Fields b;
                                     b.id = "2";
                                     b.teamName = "";
                                     b.invitedBy = "lee@example.com";
                                     return new PendingInvitesDialog({PendingInvite(a), PendingInvite(b)}, scope);
                                 });
                             }});

ScreenRegistrar account({"account", "the account page with three teams", QSize(1100, 900),
                         [](ScreenContext &ctx) {
                             sampleTeams();
                             place(ctx, new AccountRoute(link()));
                         },
                         {}});

ScreenRegistrar changePassword({"change_password", "the password dialog with an error", QSize(1100, 700), nothing,
                                [](ScreenContext &ctx) {
                                    openIn(ctx, [](DialogScope scope) {
                                        auto *d = new ChangePasswordDialog(kSidebar, scope);
                                        d->submit();
                                        return d;
                                    });
                                }});

ScreenRegistrar deleteAccount({"delete_account", "the account deletion dialog", QSize(1100, 700), nothing,
                               [](ScreenContext &ctx) {
                                   openIn(ctx, [](DialogScope scope) { return new DeleteAccountDialog(kSidebar, scope); });
                               }});

ScreenRegistrar feedback({"feedback", "the feedback dialog", QSize(1100, 700), nothing,
                          [](ScreenContext &ctx) { openIn(ctx, [](DialogScope scope) { return new FeedbackDialog(kSidebar, scope); }); }});

ScreenRegistrar connectAi({"connect_ai", "the connect-AI dialog after a copy", QSize(1100, 700), nothing,
                           [](ScreenContext &ctx) {
                               openIn(ctx, [](DialogScope scope) {
                                   auto *d = new ConnectAiDialog(kSidebar, scope);
                                   return d;
                               });
                           }});

ScreenRegistrar timePicker({"time_picker", "the time picker", QSize(900, 600), nothing,
                            [](ScreenContext &ctx) { openIn(ctx, [](DialogScope scope) { return new TimePickerDialog(TimeOfDay{9, 5}, scope); }); }});

ScreenRegistrar versionCheck({"version_check", "the version check over four apps", QSize(1100, 700), nothing,
                              [](ScreenContext &ctx) {
                                  openIn(ctx, [](DialogScope scope) {
                                      VersionCheckDialog::Hooks hooks;
                                      int n = 0;
                                      hooks.newerVersion = [n](Application) mutable -> QCoro::Task<std::optional<QString>> {
                                          if (++n == 2)
                                              throw std::runtime_error("store");
                                          co_return n == 1 ? std::optional<QString>("4.2.0") : std::nullopt;
                                      };
                                      hooks.createVersion = [](Application) -> QCoro::Task<void> { co_return; };
                                      hooks.sleep = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
                                      return new VersionCheckDialog(sampleApps(), hooks, scope);
                                  });
                              }});

} // namespace
