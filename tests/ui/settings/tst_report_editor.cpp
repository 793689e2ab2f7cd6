// The report subscription editor's form against a scripted backend: defaults, clamps, recipient
// and webhook rules, and the request body per channel, frequency and create or edit.

#include "routes/settings/widgets/reports/dialog/report_subscription_dialog_bloc.h"
#include "services/server_communication/report_subscription_server_service.h"
#include "settings_test_kit.h"

#include <QTest>

using testkit::ScriptedResponse;

namespace {

// Checks the editor's logic without any widgets: events go into a ReportSubscriptionDialogBloc,
// and the tests read its getters and the request that arrives at a scripted server. The helper
// here builds applications whose name equals their id. A test makes a bloc from a channel and
// perhaps a stored subscription, adds events, and then runs the event loop until a getter shows
// the result, because events take effect later than the call that adds them. Saves go through
// saveAndWait, which reports that the attempt ended, not that it succeeded, so success is checked
// separately through saved().
Application app(const QString &id, const QString &category)
{
    Application::Fields f;
    f.id = id;
    f.appName = id;
    f.category = category;
    return Application(f);
}

// The answer to any request unless a test sets another. It need not match what was sent, because
// the tests look at the request and at whether something was saved.
const QByteArray kSaved = "{\"id\":\"s1\",\"channel\":\"email\",\"frequency\":\"weekly\",\"hour\":9}";

} // namespace

class TestReportEditor : public QObject {
    Q_OBJECT
    std::unique_ptr<testkit::ScriptedHttpServer> m_server;
    testkit::FakeAuthTokenProvider m_session;
    ReportBackend m_backend;

    std::unique_ptr<ReportSubscriptionDialogBloc> bloc(ReportChannel channel, std::optional<ReportSubscription> existing = {},
                                                       QList<Application> apps = {})
    {
        return std::make_unique<ReportSubscriptionDialogBloc>(apps, channel, "me@team.co", existing, "Europe/Berlin", m_backend);
    }
    // Adds the save and waits until it has either succeeded or come back to rest. True therefore
    // also covers a save that was refused; false means the time ran out.
    bool saveAndWait(ReportSubscriptionDialogBloc &b, const QString &webhook = {}, const QString &typed = {})
    {
        int seen = 0;
        auto counting = connect(&b, &BlocBase::stateChanged, this, [&] { ++seen; });
        b.add(SaveReportSubscriptionDialogEvent{webhook, typed});
        // Before the event is handled the bloc is already in its initial state and not saving,
        // which looks the same as a finished failure. Asking for at least one state change tells
        // the two apart.
        const bool done = settings_test::settle([&] {
            return b.saved().has_value() || (seen > 0 && !b.saving() && b.state().kind == ReportSubscriptionDialogState::initial);
        });
        // The counter is a local captured by reference, so the connection must not outlive this
        // call.
        disconnect(counting);
        return done;
    }
    Json lastBody() const { return Json::parse(m_server->lastRequest().body.toStdString()); }

private slots:
    void initTestCase() { settings_test::loadEnglish(); }
    void init()
    {
        m_server = std::make_unique<testkit::ScriptedHttpServer>();
        // Set before a test runs, so a test that needs a failure or another answer can replace it.
        m_server->setDefault(ScriptedResponse::json(200, kSaved));
        m_session.token = "tok";
        m_session.teamId = "t1";
        m_backend.endpoint = settings_test::endpointFor<ReportSubscriptionServerService>(*m_server, m_session);
        // The team id appears in the request path, as /teams/t1/ in the expected addresses.
        m_backend.teamId = [] { return std::optional<QString>("t1"); };
    }
    void cleanup() { m_server.reset(); }

    void newEmailDefaultsAndBody()
    {
        // No event is added before the save, so both the getters and the body show the untouched
        // defaults. The recipient list starts with the user's own address.
        auto b = bloc(ReportChannel::email);
        QCOMPARE(int(b->frequency()), int(ReportFrequency::weekly));
        QCOMPARE(b->weekday(), 1);
        QCOMPARE(b->hour(), 9);
        QVERIFY(b->allApps());
        QCOMPARE(b->recipients(), QStringList{"me@team.co"});
        QVERIFY(saveAndWait(*b));
        QVERIFY(b->saved());
        const auto request = m_server->lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QString("/api/v1/teams/t1/report-subscriptions"));
        // A null application_ids stands for all applications, as opposed to a list of chosen ones.
        const Json expected0 = Json::parse("{\"frequency\":\"weekly\",\"hour\":9,\"timezone\":\"Europe/Berlin\",\"application_ids\":null,"
                                           "\"weekday\":1,\"recipients\":[\"me@team.co\"],\"channel\":\"email\",\"enabled\":true}");
        QCOMPARE(settings_test::canonical(lastBody()), settings_test::canonical(expected0));
    }

    // The body carries the day field that fits the frequency: weekday for weekly, month_day for
    // monthly, neither for daily. Creating sends channel and enabled with a POST; editing leaves
    // both out and uses a PUT.
    void bodies_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("webhook");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("body");
        QTest::newRow("create e-mail daily") << int(ReportChannel::email) << int(ReportFrequency::daily) << false << ""
            << QByteArray("POST") << "{\"frequency\":\"daily\",\"hour\":9,\"timezone\":\"Europe/Berlin\",\"application_ids\":null,\"recipients\":[\"me@team.co\"],\"channel\":\"email\",\"enabled\":true}";
        QTest::newRow("create e-mail monthly") << int(ReportChannel::email) << int(ReportFrequency::monthly) << false << ""
            << QByteArray("POST") << "{\"frequency\":\"monthly\",\"hour\":9,\"timezone\":\"Europe/Berlin\",\"application_ids\":null,\"month_day\":1,\"recipients\":[\"me@team.co\"],\"channel\":\"email\",\"enabled\":true}";
        // The blanks around the typed webhook must be gone from the body.
        QTest::newRow("create slack weekly") << int(ReportChannel::slack) << int(ReportFrequency::weekly) << false << "  https://hooks.slack.com/services/T/B/x  "
            << QByteArray("POST") << "{\"frequency\":\"weekly\",\"hour\":9,\"timezone\":\"Europe/Berlin\",\"application_ids\":null,\"weekday\":1,\"slack_webhook_url\":\"https://hooks.slack.com/services/T/B/x\",\"channel\":\"slack\",\"enabled\":true}";
        QTest::newRow("edit e-mail weekly") << int(ReportChannel::email) << int(ReportFrequency::weekly) << true << ""
            << QByteArray("PUT") << "{\"frequency\":\"weekly\",\"hour\":8,\"timezone\":\"Europe/Berlin\",\"application_ids\":[\"a1\"],\"weekday\":2,\"recipients\":[\"x@y.co\"]}";
        // With the field left empty the body has no slack_webhook_url key at all, so the server is
        // not told to change the one it has.
        QTest::newRow("edit slack keeps the stored webhook") << int(ReportChannel::slack) << int(ReportFrequency::daily) << true << ""
            << QByteArray("PUT") << "{\"frequency\":\"daily\",\"hour\":8,\"timezone\":\"Europe/Berlin\",\"application_ids\":[\"a1\"]}";
        // The stored subscription is weekly on day 2 and has no month day, so switching it to
        // monthly sends month_day 1.
        QTest::newRow("edit slack with a new webhook") << int(ReportChannel::slack) << int(ReportFrequency::monthly) << true << "https://hooks.slack.com/services/N"
            << QByteArray("PUT") << "{\"frequency\":\"monthly\",\"hour\":8,\"timezone\":\"Europe/Berlin\",\"application_ids\":[\"a1\"],\"month_day\":1,\"slack_webhook_url\":\"https://hooks.slack.com/services/N\"}";
    }
    void bodies()
    {
        QFETCH(int, channel);
        QFETCH(int, frequency);
        QFETCH(bool, editing);
        QFETCH(QString, webhook);
        QFETCH(QByteArray, method);
        QFETCH(QString, body);
        std::optional<ReportSubscription> existing;
        if (editing) {
            // Stored in another zone: the edit saves the machine's zone.
            existing = ReportSubscription::fromMap(Json::parse(
                std::string("{\"id\":\"s9\",\"channel\":\"") + (channel == int(ReportChannel::slack) ? "slack" : "email") +
                "\",\"frequency\":\"weekly\",\"weekday\":2,\"hour\":8,\"timezone\":\"Asia/Tokyo\",\"recipients\":[\"x@y.co\"],\"slackWebhookSet\":true,\"applicationIds\":[\"a1\"]}"));
        }
        auto b = bloc(ReportChannel(ReportChannel::Member(channel)), existing, {app("a1", "myApps")});
        // Added even when the frequency stays the same, and before the save, so that the body is
        // built from the changed form.
        b->add(ChangeFrequencyReportSubscriptionDialogEvent{ReportFrequency(ReportFrequency::Member(frequency))});
        QVERIFY(saveAndWait(*b, webhook));
        // On failure the output names the bloc's error key, which tells a refused form from a save
        // that never came about.
        QVERIFY2(b->saved(), qPrintable(b->saveError() ? b->saveError()->key() : QString("no save")));
        QCOMPARE(m_server->lastRequest().method, method);
        // The id of the stored subscription, s9, ends the path of an edit.
        if (editing)
            QCOMPARE(m_server->lastRequest().path, QString("/api/v1/teams/t1/report-subscriptions/s9"));
        QCOMPARE(settings_test::canonical(lastBody()), settings_test::canonical(Json::parse(body.toStdString())));
    }

    // Stored values are pulled into weekday 1 to 7, month day 1 to 28 and hour 0 to 23. The upper
    // limit of 28 is a day that every month has. Missing values become 1, 1 and 9, so a missing
    // hour does not turn into midnight.
    void clamps_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("weekday");
        QTest::addColumn<int>("monthDay");
        QTest::addColumn<int>("hour");
        QTest::newRow("too large") << "{\"id\":\"1\",\"weekday\":9,\"monthDay\":31,\"hour\":25}" << 7 << 28 << 23;
        QTest::newRow("too small") << "{\"id\":\"1\",\"weekday\":0,\"monthDay\":-3,\"hour\":-1}" << 1 << 1 << 0;
        QTest::newRow("missing") << "{\"id\":\"1\"}" << 1 << 1 << 9;
    }
    void clamps()
    {
        QFETCH(QString, stored);
        QFETCH(int, weekday);
        QFETCH(int, monthDay);
        QFETCH(int, hour);
        auto b = bloc(ReportChannel::email, ReportSubscription::fromMap(Json::parse(stored.toStdString())));
        QCOMPARE(b->weekday(), weekday);
        QCOMPARE(b->monthDay(), monthDay);
        QCOMPARE(b->hour(), hour);
        // Changes made in the form obey the same limits as stored values. From the "too small" row
        // the day goes from 1 to 28 when 30 is asked for, and the hour from 0 to 23 when 24 is
        // asked for. The wait watches the hour because that event is added last.
        b->add(ChangeMonthDayReportSubscriptionDialogEvent{30});
        b->add(ChangeHourReportSubscriptionDialogEvent{24});
        QVERIFY(settings_test::settle([&] { return b->hour() == 23; }));
        QCOMPARE(b->monthDay(), 28);
    }

    // The address must hold an @ with a dot somewhere after it and no blank inside. Duplicates are
    // found regardless of case, yet an accepted address keeps the case it was typed in.
    void recipients_data()
    {
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error"); // empty: added
        QTest::newRow("valid, trimmed, case kept") << QStringList{} << "  Ann@Team.co " << "";
        QTest::newRow("no at") << QStringList{} << "ann.team.co" << "reports_error_invalid_email";
        QTest::newRow("blank inside") << QStringList{} << "ann b@team.co" << "reports_error_invalid_email";
        QTest::newRow("no dot after at") << QStringList{} << "ann@team" << "reports_error_invalid_email";
        QTest::newRow("duplicate ignoring case") << QStringList{"ann@team.co"} << "ANN@team.CO" << "reports_error_duplicate_email";
        QStringList ten;
        // Fills the list with p0 to p9, ten different addresses, so the limit is the one rule that
        // the eleventh breaks.
        for (int i = 0; i < 10; ++i)
            ten << QString("p%1@team.co").arg(i);
        QTest::newRow("eleventh") << ten << "q@team.co" << "reports_error_max_recipients";
    }
    void recipients()
    {
        QFETCH(QStringList, start);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        // The empty array is put in even when the row starts with nobody, so the stored list is
        // present but empty.
        Json map = {{"id", "1"}, {"channel", "email"}, {"recipients", Json::array()}};
        for (const QString &r : start)
            map["recipients"].push_back(r.toStdString());
        auto b = bloc(ReportChannel::email, ReportSubscription::fromMap(map));
        b->add(AddRecipientReportSubscriptionDialogEvent{typed});
        // Ends on either outcome, a longer list or an error, so a wrong outcome fails in the
        // comparisons below and not by running out of time.
        QVERIFY(settings_test::settle([&] { return b->recipients().size() > start.size() || b->recipientsError(); }));
        if (error.isEmpty()) {
            QCOMPARE(b->recipients().last(), typed.trimmed());
            QVERIFY(!b->recipientsError());
        } else {
            QCOMPARE(b->recipientsError()->key(), error);
            // A refused address must leave the list as it was.
            QCOMPARE(b->recipients(), start);
        }
    }

    void typedRecipientIsAddedBeforeSaving()
    {
        auto b = bloc(ReportChannel::email);
        // The third argument is text still in the recipient field when the save is asked for. It
        // is trimmed and joins the list after the existing address, so the user need not add it
        // first.
        QVERIFY(saveAndWait(*b, {}, " second@team.co "));
        QVERIFY(b->saved());
        const Json expected1 = Json::parse("[\"me@team.co\",\"second@team.co\"]");
        QCOMPARE(settings_test::canonical(lastBody()["recipients"]), settings_test::canonical(expected1));
    }

    void invalidTypedRecipientStopsTheSave()
    {
        auto b = bloc(ReportChannel::email);
        // The event is added directly here, as the expected end is an error on the recipients and
        // not a completed save.
        b->add(SaveReportSubscriptionDialogEvent{{}, "nope"});
        QVERIFY(settings_test::settle([&] { return b->recipientsError().has_value(); }));
        QCOMPARE(b->recipientsError()->key(), QString("reports_error_invalid_email"));
        // A request sent by mistake would need a moment to arrive; counting at once could miss it.
        QTest::qWait(50);
        QCOMPARE(m_server->requestCount(), 0);
    }

    // Whether the text is required matters for blank input alone: it is an error when required and
    // accepted when not. Other text must be an https address on the Slack host.
    void webhooks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("error");
        QTest::newRow("slack address") << "https://hooks.slack.com/services/A" << true << "";
        QTest::newRow("blanks around") << "  https://hooks.slack.com/x  " << true << "";
        QTest::newRow("plain http") << "http://hooks.slack.com/services/A" << false << "reports_error_webhook_invalid";
        // The address begins with the Slack host's name, but the host goes on after it, so
        // comparing the start of the text would wrongly accept it.
        QTest::newRow("other host") << "https://hooks.slack.com.evil.io/x" << false << "reports_error_webhook_invalid";
        QTest::newRow("empty, required") << "   " << true << "reports_error_webhook_required";
        QTest::newRow("empty, not required") << "" << false << "";
    }
    void webhooks()
    {
        QFETCH(QString, text);
        QFETCH(bool, required);
        QFETCH(QString, error);
        const auto result = ReportSubscriptionDialogBloc::_validateWebhook(text, required);
        // No error becomes a null QString, which compares equal to the empty text in the rows.
        QCOMPARE(result ? result->key() : QString(), error);
    }

    void chosenAppsRequiredAndSentInEditorOrder()
    {
        auto b = bloc(ReportChannel::email, std::nullopt,
                      {app("c1", "competitors"), app("m1", "myApps"), app("r1", "research"), app("k1", "clients")});
        // The competitor was passed first, yet the app of category myApps leads the editor's list.
        QCOMPARE(b->applications().first().id(), QString("m1"));
        // Turning off "all apps" leaves nothing chosen, and saving in that state must end in an
        // error.
        b->add(ChangeAllAppsReportSubscriptionDialogEvent{false});
        b->add(SaveReportSubscriptionDialogEvent{});
        QVERIFY(settings_test::settle([&] { return b->saveError().has_value(); }));
        QCOMPARE(b->saveError()->key(), QString("reports_error_no_apps"));
        b->add(ToggleApplicationReportSubscriptionDialogEvent{"c1"});
        b->add(ToggleApplicationReportSubscriptionDialogEvent{"m1"});
        // Choosing an app clears the earlier error. Waiting for that keeps the old error from
        // being taken for the result of the next save.
        QVERIFY(settings_test::settle([&] { return !b->saveError(); }));
        QVERIFY(saveAndWait(*b));
        // c1 was chosen first, but the ids are sent in the editor's order, m1 then c1. The
        // canonical form sorts object keys and leaves arrays alone, so this order really is
        // compared.
        const Json expected2 = Json::parse("[\"m1\",\"c1\"]");
        QCOMPARE(settings_test::canonical(lastBody()["application_ids"]), settings_test::canonical(expected2));
    }

    void failedSaveShowsTheServerMessageAndKeepsTheForm()
    {
        m_server->setDefault(ScriptedResponse::json(422, "{\"message\":\"Hour not allowed\"}"));
        auto b = bloc(ReportChannel::email);
        b->add(SaveReportSubscriptionDialogEvent{});
        QVERIFY(settings_test::settle([&] { return b->saveError().has_value(); }));
        // The text comes from the server's answer, so it is read with resolve() and not compared
        // as a translation key.
        QCOMPARE(b->saveError()->resolve(), QString("Hour not allowed"));
        QVERIFY(!b->saving());
        QVERIFY(!b->saved());
    }

    void slackTest_data()
    {
        QTest::addColumn<QString>("webhook");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("ok") << "https://hooks.slack.com/services/A" << QByteArray("{\"ok\":true}") << "";
        QTest::newRow("refused") << "https://hooks.slack.com/services/A" << QByteArray("{\"ok\":false}") << "reports_error_slack_test_failed";
        // The empty answer marks the row in which no request may be sent.
        QTest::newRow("empty field") << "" << QByteArray() << "reports_error_webhook_required";
    }
    void slackTest()
    {
        QFETCH(QString, webhook);
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        m_server->setDefault(ScriptedResponse::json(200, answer));
        auto b = bloc(ReportChannel::slack);
        QList<ReportSubscriptionDialogState> states;
        // Keeps the states in order of arrival. The wait below needs at least one of them, since
        // the bloc is also at rest before the event is handled.
        connect(b.get(), &BlocBase::stateChanged, this, [&] { states.append(b->state()); });
        b->add(TestSlackReportSubscriptionDialogEvent{webhook});
        QVERIFY(settings_test::settle([&] {
            return !states.isEmpty() && states.last().kind == ReportSubscriptionDialogState::initial && !b->testingSlack();
        }));
        QCOMPARE(b->webhookError() ? b->webhookError()->key() : QString(), error);
        if (!answer.isEmpty()) {
            const Json expected3 = Json::parse("{\"slack_webhook_url\":\"https://hooks.slack.com/services/A\"}");
            // The test message sends the webhook and nothing else of the form.
            QCOMPARE(settings_test::canonical(lastBody()), settings_test::canonical(expected3));
        } else {
            QCOMPARE(m_server->requestCount(), 0);
        }
    }
};

QTEST_MAIN(TestReportEditor)
#include "tst_report_editor.moc"
