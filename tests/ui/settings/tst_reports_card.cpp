// The reports card's state machine against a scripted backend: loading from both answer shapes,
// the optimistic pause and resume with rollback, the busy guard, delete, test send and upsert; and
// the card itself, where a report created in its editor shows at once.

#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/themed_label.h"
#include "system/extensions/build_context_extension.h"
#include "routes/settings/widgets/reports/dialog/report_subscription_dialog.h"
#include "routes/settings/widgets/reports/reports_settings_bloc.h"
#include "routes/settings/widgets/reports/reports_settings_section.h"
#include "services/server_communication/report_subscription_server_service.h"
#include "settings_test_kit.h"

#include <QTest>

using namespace std::chrono_literals;
using testkit::ScriptedResponse;

namespace {
// Two reports that differ in channel, frequency and state: a is on, b is off. The tests rely on
// this order when they take first() for a and last() for b.
const QByteArray kList = "[{\"id\":\"a\",\"channel\":\"email\",\"frequency\":\"weekly\",\"enabled\":true},"
"{\"id\":\"b\",\"channel\":\"slack\",\"frequency\":\"daily\",\"enabled\":false}]";
}

// init() gives each test a new scripted server that answers the list request, and loaded() returns
// a bloc that has read it. A test then scripts the answer to the next request, adds an event and
// lets settle() run the event loop until a condition holds. States that pass quickly are collected
// from stateChanged, and the server's request log shows what was really sent.
class TestReportsCard : public QObject {
    Q_OBJECT
    std::unique_ptr<testkit::ScriptedHttpServer> m_server;
    testkit::FakeAuthTokenProvider m_session;
    // An empty optional stands for having no team; init() puts t1 back before each test.
    std::optional<QString> m_team = QString("t1");

    // The bare bloc and the whole card are built from the same sources, so both talk to the
    // scripted server. The server must exist before this is called, because the endpoint is made
    // from it.
    ReportsSettingsBloc::Sources sources()
    {
        ReportsSettingsBloc::Sources sources;
        sources.backend.endpoint = settings_test::endpointFor<ReportSubscriptionServerService>(*m_server, m_session);
        // The team is read through `this` at the time of the call, so a test can change m_team
        // after the sources were made.
        sources.backend.teamId = [this] { return m_team; };
        // A fixed zone keeps the result independent of the machine that runs the test.
        sources.localTimezone = []() -> QCoro::Task<QString> { co_return QStringLiteral("Europe/Berlin"); };
        sources.applications = [] { return QList<Application>(); };
        sources.currentUserEmail = [] { return QStringLiteral("me@team.co"); };
        return sources;
    }
    std::unique_ptr<ReportsSettingsBloc> makeBloc() { return std::make_unique<ReportsSettingsBloc>(sources()); }
    // Waits until the bloc counts as loaded and its state is back at initial. A load that failed
    // ends here too, as in noTeamIsAGenericLoadError, so the caller checks the outcome.
    std::unique_ptr<ReportsSettingsBloc> loaded()
    {
        auto bloc = makeBloc();
        bloc->add(LoadReportsSettingsEvent{false});
        settings_test::settle([&] { return bloc->loaded() && bloc->state().kind == ReportsSettingsState::initial; });
        return bloc;
    }
    // An id that is not in the list gives false as well, the same answer as for a paused report.
    static bool enabledOf(const ReportsSettingsBloc &bloc, const QString &id)
    {
        for (const auto &s : bloc.subscriptions())
            if (s.id() == id)
                return s.enabled();
        return false;
    }

private slots:
    void initTestCase() { settings_test::loadEnglish(); }
    // Qt Test calls this before each test and each data row. A new server means that request
    // counts start at zero and that no route of the previous test is left.
    void init()
    {
        m_team = QString("t1");
        m_session.token = "tok";
        m_server = std::make_unique<testkit::ScriptedHttpServer>();
        m_server->route("GET", "/api/v1/teams/t1/report-subscriptions", ScriptedResponse::json(200, kList));
    }
    // The blocs and widgets are locals of the tests, so they are already gone when the server is
    // destroyed here.
    void cleanup() { m_server.reset(); }

    void loadsBothAnswerShapes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("list") << kList;
        // The same list under a "data" key, so both rows must end in the same two reports.
        QTest::newRow("wrapped") << QByteArray("{\"data\":") + kList + "}";
    }
    void loadsBothAnswerShapes()
    {
        QFETCH(QByteArray, answer);
        // The arrow calls the server's own reset(); with a dot, as in cleanup(), the pointer would
        // drop the server itself.
        m_server->reset();
        m_server->route("GET", "/api/v1/teams/t1/report-subscriptions", ScriptedResponse::json(200, answer));
        auto bloc = loaded();
        QCOMPARE(bloc->subscriptions().size(), 2);
        // The answer holds no time zone, so this value comes from the localTimezone source.
        QCOMPARE(bloc->timezone(), QString("Europe/Berlin"));
        QVERIFY(!bloc->loadError());
    }

    void noTeamIsAGenericLoadError()
    {
        // Must come before loaded(), since the team is looked up while the load runs.
        m_team.reset();
        auto bloc = loaded();
        QVERIFY(bloc->loadError());
        QCOMPARE(bloc->loadError()->key(), QString("reports_error_generic"));
        // No request at all shows that the missing team stopped the load before the backend was
        // asked.
        QCOMPARE(m_server->requestCount(), 0);
    }

    void toggleIsOptimisticAndRolledBackOnFailure()
    {
        auto bloc = loaded();
        // The 150 ms delay keeps the request in flight long enough to see the optimistic value and
        // to try the second toggle.
        m_server->route("PUT", "/api/v1/teams/t1/report-subscriptions/a",
                        ScriptedResponse::json(403, "{\"message\":\"nope\"}").delayed(150ms));
        // The error can be replaced by a later state before the test looks, so every state is kept
        // and searched afterwards.
        QList<ReportsSettingsState> states;
        connect(bloc.get(), &BlocBase::stateChanged, this, [&] { states.append(bloc->state()); });
        bloc->add(ToggleEnabledReportsSettingsEvent{bloc->subscriptions().first(), false});
        QVERIFY(settings_test::settle([&] { return bloc->isBusy("a"); }));
        QVERIFY(!enabledOf(*bloc, "a")); // shown at once
        // A second toggle while the first is in flight is ignored.
        bloc->add(ToggleEnabledReportsSettingsEvent{bloc->subscriptions().first(), true});
        QVERIFY(settings_test::settle([&] { return !bloc->isBusy("a"); }));
        QVERIFY(enabledOf(*bloc, "a")); // rolled back
        // Each comparison adds 1 for a PUT and 0 for anything else; the load's GET is in the same
        // log.
        int puts = 0;
        for (const auto &r : m_server->requests())
            puts += r.method == "PUT";
        QCOMPARE(puts, 1);
        // The body must hold the changed field alone, not the whole report. Both sides are parsed
        // first, so spacing makes no difference.
        const Json expected1 = Json::parse("{\"enabled\":false}");
        QCOMPARE(settings_test::canonical(Json::parse(m_server->lastRequest().body.toStdString())), settings_test::canonical(expected1));
        auto error = std::find_if(states.cbegin(), states.cend(), [](const auto &s) { return s.kind == ReportsSettingsState::error; });
        QVERIFY(error != states.cend());
        // The text belongs to the 403 status; the server's own "nope" is not what the user reads.
        QCOMPARE(error->failure->resolve(), QString("You are not allowed to change reports of this team."));
    }

    void toggleTakesTheServersAnswer()
    {
        auto bloc = loaded();
        // The answer carries a nextRunAt that the loaded list lacks. Finding it later proves that
        // the server's report replaced the local one, which the optimistic change alone could not
        // do.
        m_server->route("PUT", "/api/v1/teams/t1/report-subscriptions/b",
                        ScriptedResponse::json(200, "{\"id\":\"b\",\"channel\":\"slack\",\"enabled\":true,\"nextRunAt\":\"2030-01-01T09:00:00Z\"}"));
        bloc->add(ToggleEnabledReportsSettingsEvent{bloc->subscriptions().last(), true});
        // Both conditions are needed: b already shows as enabled while the request is still
        // running.
        QVERIFY(settings_test::settle([&] { return enabledOf(*bloc, "b") && !bloc->isBusy("b"); }));
        QVERIFY(bloc->subscriptions().last().nextRunAt().has_value());
    }

    void deleteRemovesOnlyOnSuccess()
    {
        auto bloc = loaded();
        // The queued 500 goes to the next request ahead of the route, so the first delete fails
        // and the second one reaches the 204.
        m_server->enqueue(ScriptedResponse::json(500, "{}"));
        m_server->route("DELETE", "/api/v1/teams/t1/report-subscriptions/a", ScriptedResponse::json(204, ""));
        bloc->add(DeleteReportsSettingsEvent{bloc->subscriptions().first()});
        // Waiting for busy first matters: directly after add() the event may not have started, and
        // the wait for "not busy" would then pass at once.
        QVERIFY(settings_test::settle([&] { return bloc->isBusy("a"); }));
        QVERIFY(settings_test::settle([&] { return !bloc->isBusy("a"); }));
        QCOMPARE(bloc->subscriptions().size(), 2);
        bloc->add(DeleteReportsSettingsEvent{bloc->subscriptions().first()});
        QVERIFY(settings_test::settle([&] { return bloc->subscriptions().size() == 1; }));
        QCOMPARE(bloc->subscriptions().first().id(), QString("b"));
    }

    void testSendShowsProgressThenReloadsSilently()
    {
        auto bloc = loaded();
        // The status is 200 but the body says ok is false, and that has to count as a failed send.
        m_server->route("POST", "/api/v1/teams/t1/report-subscriptions/a/send-test",
                        ScriptedResponse::json(200, "{\"ok\":false}").delayed(100ms));
        // Recording starts after the first load has ended, so a loading state found in this list
        // could only come from the reload.
        QList<ReportsSettingsState> states;
        connect(bloc.get(), &BlocBase::stateChanged, this, [&] { states.append(bloc->state()); });
        bloc->add(SendTestReportsSettingsEvent{bloc->subscriptions().first()});
        QVERIFY(settings_test::settle([&] { return bloc->isSending("a"); }));
        QVERIFY(settings_test::settle([&] { return m_server->requestCount() == 3; })); // load, send, silent load
        QVERIFY(settings_test::settle([&] { return !bloc->isSending("a") && bloc->state().kind == ReportsSettingsState::initial; }));
        const bool spinner = std::any_of(states.cbegin(), states.cend(), [](const auto &s) { return s.kind == ReportsSettingsState::loading; });
        QVERIFY(!spinner); // the reload after the test is silent
        auto error = std::find_if(states.cbegin(), states.cend(), [](const auto &s) { return s.kind == ReportsSettingsState::error; });
        QVERIFY(error != states.cend());
        QCOMPARE(error->failure->key(), QString("reports_error_generic"));
    }

    void upsertAppendsOrReplacesInPlace()
    {
        auto bloc = loaded();
        bloc->add(UpsertReportsSettingsEvent{ReportSubscription::fromMap(Json::parse("{\"id\":\"a\",\"hour\":17}")), false});
        bloc->add(UpsertReportsSettingsEvent{ReportSubscription::fromMap(Json::parse("{\"id\":\"c\"}")), true});
        // Two listed reports and two events give three, not four: a was replaced and c was added.
        // The checks below show that a kept index 0 with its new hour and that c went to the end.
        QVERIFY(settings_test::settle([&] { return bloc->subscriptions().size() == 3; }));
        QCOMPARE(bloc->subscriptions().at(0).hour(), 17);
        QCOMPARE(bloc->subscriptions().at(2).id(), QString("c"));
    }

    void aReportCreatedInTheEditorShowsInTheCard_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::newRow("e-mail") << "email";
        QTest::newRow("slack") << "slack";
    }
    void aReportCreatedInTheEditorShowsInTheCard()
    {
        // The card's add button, the editor's save against the backend, and the new report in the
        // card as soon as the editor closes, without a reload.
        QFETCH(QString, channel);
        // Replaces the server from init(). This has to happen before sources() is called below, or
        // the endpoint would belong to the destroyed server.
        m_server = std::make_unique<testkit::ScriptedHttpServer>(); // no reports yet
        m_server->route("GET", "/api/v1/teams/t1/report-subscriptions", ScriptedResponse::json(200, "[]"));
        m_server->route("POST", "/api/v1/teams/t1/report-subscriptions",
                        ScriptedResponse::json(200, "{\"id\":\"n1\",\"channel\":\"" + channel.toUtf8() +
                                                        "\",\"frequency\":\"weekly\",\"hour\":9,\"enabled\":true}"));
        QWidget window;
        window.resize(900, 700);
        // The window is the card's parent and deletes it, so the raw pointer is good for as long
        // as the local window lives.
        auto *card = new ReportsSettingsSection(MainWindowLink{}, sources(), [] { return true; }, &window);
        card->setGeometry(0, 0, 700, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(settings_test::settle([&] { return card->bloc()->loaded() && card->bodyText()->isVisible(); }));
        QCOMPARE(card->bodyText()->text(), translate("reports_empty"));

        QTest::mouseClick(channel == "email" ? card->addEmailButton() : card->addSlackButton(), Qt::LeftButton);
        ReportSubscriptionDialog *editor = nullptr;
        // The condition stores what it finds, so `editor` is set once the wait succeeds; the
        // editor opens some event-loop turns after the click.
        QVERIFY(settings_test::settle([&] { return (editor = window.findChild<ReportSubscriptionDialog *>()) != nullptr; }));
        if (channel == "slack") {
            // A wrong address is answered under the field; correcting it takes the answer back.
            editor->webhookField()->editor()->setText("https://example.com/hook");
            editor->save();
            QVERIFY(settings_test::settle([&] { return editor->webhookError()->isVisible(); }));
            QCOMPARE(editor->webhookError()->text(), translate("reports_error_webhook_invalid"));
            editor->webhookField()->editor()->setText("https://hooks.slack.com/services/T0/B0/x");
            QVERIFY(settings_test::settle([&] { return !editor->webhookError()->isVisible(); }));
            QCOMPARE(m_server->requestCount(), 1); // the list only: nothing saved yet
        }
        editor->save();
        QVERIFY(settings_test::settle([&] { return card->tileFor("n1") != nullptr; }));
        // Had the card fetched the list again, the last request would be a GET.
        QCOMPARE(m_server->lastRequest().method, QByteArray("POST"));
        QCOMPARE(card->tiles().size(), 1);
        QVERIFY(!card->bodyText()->isVisible());
        // findChild also finds hidden widgets, so this waits until the editor is deleted or taken
        // out of the window, not merely closed.
        QVERIFY(settings_test::settle([&] { return window.findChild<ReportSubscriptionDialog *>() == nullptr; }));
    }
};

QTEST_MAIN(TestReportsCard)
#include "tst_reports_card.moc"
