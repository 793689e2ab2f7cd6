// Report labels and errors: the schedule, delivery and application texts, and which failures
// show the server's own message.

#include "routes/settings/widgets/reports/report_error.h"
#include "routes/settings/widgets/reports/report_labels.h"
#include "services/server_communication/exceptions.h"
#include "settings_test_kit.h"

#include <QTest>

// Checks two pure conversions, with no server or window: a subscription to its one-line summary
// and application count, and a caught exception to the text shown to the user. Subscriptions are
// parsed from JSON in the form the app reads, so missing fields go through the same defaults as
// real data. The expected texts are written out in English, which is why that language must be
// loaded before any row runs.
class TestReportLabels : public QObject {
    Q_OBJECT

    static ReportSubscription make(Json map) { return ReportSubscription::fromMap(map); }

private slots:
    void initTestCase() { settings_test::loadEnglish(); }

    // A missing applicationIds means all applications, while an empty list means none and reads "0
    // applications". Hours are padded to two digits, and a count of one takes the singular.
    void summaries_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("apps");
        QTest::newRow("weekly e-mail, one recipient, all apps")
            << "{\"id\":\"1\",\"channel\":\"email\",\"frequency\":\"weekly\",\"weekday\":3,\"hour\":7,\"recipients\":[\"a@b.co\"]}"
            << "Every Wednesday at 07:00, 1 recipient" << "All applications";
        QTest::newRow("weekly without a weekday reads as day 1, no recipients")
            << "{\"id\":\"1\",\"channel\":\"email\",\"frequency\":\"weekly\",\"hour\":9,\"applicationIds\":[]}"
            << "Every Monday at 09:00, 0 recipients" << "0 applications";
        QTest::newRow("monthly without a day reads as day 1, one app")
            << "{\"id\":\"1\",\"channel\":\"email\",\"frequency\":\"monthly\",\"hour\":23,\"recipients\":[\"a@b.co\",\"c@d.co\"],\"applicationIds\":[\"x\"]}"
            << "Monthly on day 1 at 23:00, 2 recipients" << "1 application";
        // For Slack the hint stands where e-mail has its recipient count. Hour 0 is a real value
        // and must read 00:00, not a default.
        QTest::newRow("daily slack with hint")
            << "{\"id\":\"1\",\"channel\":\"slack\",\"frequency\":\"daily\",\"hour\":0,\"slackWebhookHint\":\"#growth\",\"applicationIds\":[\"x\",\"y\"]}"
            << "Daily at 00:00, Slack (#growth)" << "2 applications";
        QTest::newRow("slack with empty hint")
            << "{\"id\":\"1\",\"channel\":\"slack\",\"frequency\":\"daily\",\"hour\":5,\"slackWebhookHint\":\"\"}"
            << "Daily at 05:00, Slack" << "All applications";
    }
    void summaries()
    {
        QFETCH(QString, json);
        QFETCH(QString, summary);
        QFETCH(QString, apps);
        const ReportSubscription s = make(Json::parse(json.toStdString()));
        QCOMPARE(ReportLabels::summary(s), summary);
        QCOMPARE(ReportLabels::apps(s), apps);
    }

    // A message from the server is shown for the 400 and 422 rows, provided it is readable;
    // otherwise the generic text takes its place.
    void errors_data()
    {
        QTest::addColumn<int>("kind"); // 0 Http, 1 Forbidden, 2 Server, 3 Network, 4 other
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("resolved");
        const QString generic = "Something went wrong. Please try again.";
        QTest::newRow("422 plain text") << 0 << 422 << "  Name taken  " << "Name taken";
        QTest::newRow("422 html page") << 0 << 422 << "<html>oops</html>" << generic;
        QTest::newRow("422 empty") << 0 << 422 << "   " << generic;
        // This wording counts as having no message, though it is plain text.
        QTest::newRow("422 unknown error") << 0 << 422 << "Unknown error" << generic;
        // The limit is inclusive: 300 characters are shown in full, and 301 give the generic text
        // without any cutting.
        QTest::newRow("422 with 300 units") << 0 << 422 << QString(300, 'x') << QString(300, 'x');
        QTest::newRow("422 with 301 units") << 0 << 422 << QString(301, 'x') << generic;
        QTest::newRow("400 readable") << 0 << 400 << "Bad hour" << "Bad hour";
        // Built as the same exception type as the 422 rows, so the status alone makes the
        // difference here.
        QTest::newRow("502 message ignored") << 0 << 502 << "Bad gateway" << generic;
        // A refusal has its own fixed text, and the server's wording is dropped.
        QTest::newRow("403 whatever it says") << 1 << 403 << "No" << "You are not allowed to change reports of this team.";
        QTest::newRow("500") << 2 << 500 << "boom" << generic;
        QTest::newRow("time-out") << 3 << 0 << "timed out" << generic;
        QTest::newRow("any other failure") << 4 << 0 << "x" << generic;
    }
    void errors()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, resolved);
        // Holds the exception with its concrete type, without a throw and catch in the test. The
        // status column is used by kind 0 alone; the other kinds are told apart by their type.
        std::exception_ptr failure;
        switch (kind) {
        case 0: failure = std::make_exception_ptr(HttpException(message, status)); break;
        case 1: failure = std::make_exception_ptr(ForbiddenException(message)); break;
        case 2: failure = std::make_exception_ptr(ServerException(message)); break;
        case 3: failure = std::make_exception_ptr(NetworkException(QNetworkReply::TimeoutError, message)); break;
        default: failure = std::make_exception_ptr(std::runtime_error("x")); break;
        }
        QCOMPARE(ReportError::from(failure).resolve(), resolved);
    }
};

QTEST_MAIN(TestReportLabels)
#include "tst_report_labels.moc"
