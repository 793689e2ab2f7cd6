// The invitations dialog: accepting and declining send the invitation's route, the answered
// invitation leaves the list, a failure keeps it, and the dialog closes with true once the list
// is empty (with false when dismissed untouched).

#include "../settings/settings_test_kit.h"
#include "all_services.h"
#include "resources/widgets/dialogs/pending_invites_dialog.h"
#include "services/server_communication/auth_server_service.h"
#include "utils/detached.h"

#include <QPointer>
#include <QTest>

using testkit::ScriptedResponse;

namespace {

PendingInvite invite(const QString &id, const QString &team)
{
    PendingInvite::Fields f;
    f.id = id;
    f.teamName = team;
    f.role = QStringLiteral("viewer");
    f.invitedBy = QStringLiteral("owner@x.co");
    return PendingInvite(f);
}

QStringList ids(const QList<PendingInvite> &invites)
{
    QStringList out;
    for (const PendingInvite &i : invites)
        out << i.id();
    return out;
}

// Opens the dialog as the account page does and stores its answer.
QCoro::Task<void> showInto(QWidget *window, QList<PendingInvite> invites, std::optional<bool> *out)
{
    *out = co_await PendingInvitesDialog::show(window, std::move(invites));
}

} // namespace

// The dialog runs over an AuthServerService that talks to a local scripted server, so the tests
// can check both the requests sent and what the dialog does with the replies. open() returns the
// dialog for tests that inspect its list; showInto() awaits PendingInvitesDialog::show() for tests
// that need the final answer.
class TestPendingInvites : public QObject {
    Q_OBJECT
    std::unique_ptr<testkit::ScriptedHttpServer> m_server;
    testkit::FakeAuthTokenProvider m_session;
    std::unique_ptr<QWidget> m_window;

    // Counts POST requests to exactly this path; requestCount() is used beside it to show that
    // nothing else was sent.
    int requestsTo(const QString &path) const
    {
        int n = 0;
        for (const auto &r : m_server->requests())
            if (r.method == "POST" && r.path == path)
                ++n;
        return n;
    }

    // The builder passed to openBlurDialog stores the dialog in a local captured by reference, so
    // it has to run before that call returns for the result to be set.
    PendingInvitesDialog *open(QList<PendingInvite> invites)
    {
        PendingInvitesDialog *dialog = nullptr;
        openBlurDialog([&](DialogScope scope) { return dialog = new PendingInvitesDialog(invites, scope); }, m_window.get(), true);
        return dialog;
    }

private slots:
    void initTestCase() { settings_test::loadEnglish(); }
    void init()
    {
        m_session.token = "tok";
        m_session.teamId = "t1";
        // The server comes first because the service below is built to point at it. Both are new
        // for each data row, so request counts start from zero.
        m_server = std::make_unique<testkit::ScriptedHttpServer>();
        AllServices::instance().authServerService = settings_test::endpointFor<AuthServerService>(*m_server, m_session);
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 640);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // Takes things down in the reverse of their use: the window with any open dialog, then the
        // service the dialog calls, then the server behind that service.
        m_window.reset();
        AllServices::instance().authServerService.reset();
        m_server.reset();
    }

    void answer_data()
    {
        QTest::addColumn<bool>("accepting");
        QTest::addColumn<int>("status");
        // Ids expected in the list after the reply: i1 goes on success, and both stay on failure.
        QTest::addColumn<QStringList>("left");
        QTest::newRow("accept") << true << 200 << QStringList{"i2"};
        QTest::newRow("decline") << false << 200 << QStringList{"i2"};
        QTest::newRow("accept fails") << true << 500 << QStringList{"i1", "i2"};
        QTest::newRow("decline fails") << false << 403 << QStringList{"i1", "i2"};
    }
    void answer()
    {
        QFETCH(bool, accepting);
        QFETCH(int, status);
        QFETCH(QStringList, left);
        const QString path = QStringLiteral("/api/v1/auth/invites/i1/") + (accepting ? "accept" : "decline");
        m_server->route("POST", path, ScriptedResponse::json(status, "{}"));
        auto *dialog = open({invite("i1", "Alpha"), invite("i2", "Beta")});
        // Turns null if the dialog is deleted, so the polling below fails cleanly instead of
        // reading a dead object.
        QPointer<PendingInvitesDialog> alive(dialog);
        QCOMPARE(dialog->findChildren<QWidget *>("inviteRow").size(), 2);
        if (accepting)
            dialog->accept("i1");
        else
            dialog->decline("i1");
        // Waits for the request before looking at the list. In the failing rows the expected list
        // equals the starting one, so the list check alone would pass before anything was sent.
        QVERIFY(settings_test::settle([&] { return requestsTo(path) == 1; }));
        const bool ok = status == 200;
        QVERIFY(settings_test::settle([&] { return alive && ids(dialog->invites()) == left; }));
        QCOMPARE(dialog->changed(), ok);
        QTest::qWait(20); // rows replaced by deleteLater
        QCOMPARE(dialog->findChildren<QWidget *>("inviteRow").size(), int(left.size()));
        // Answering costs one request: the dialog drops the invitation itself and does not fetch
        // the list again.
        QCOMPARE(m_server->requestCount(), 1);
    }

    void closesWithTrueOnceEmpty()
    {
        m_server->route("POST", "/api/v1/auth/invites/i1/accept", ScriptedResponse::json(200, "{}"));
        m_server->route("POST", "/api/v1/auth/invites/i2/decline", ScriptedResponse::json(200, "{}"));
        std::optional<bool> result;
        // The coroutine finishes when the dialog closes, so it runs detached while the test goes
        // on to answer the invitations. It writes through the pointer to result, which must stay
        // alive until then.
        spawnDetached(showInto(m_window.get(), {invite("i1", "Alpha"), invite("i2", "Beta")}, &result));
        PendingInvitesDialog *dialog = nullptr;
        QVERIFY(settings_test::settle([&] { return (dialog = m_window->findChild<PendingInvitesDialog *>()) != nullptr; }));
        dialog->accept("i1");
        QVERIFY(settings_test::settle([&] { return ids(dialog->invites()) == QStringList{"i2"}; }));
        // One invitation is still open, so the dialog must not have answered yet.
        QVERIFY(!result.has_value());
        dialog->decline("i2");
        QVERIFY(settings_test::settle([&] { return result.has_value(); }));
        // The last answer was a decline, and the result is still true: it tells that the list
        // changed, not that a team was joined.
        QCOMPARE(*result, true);
    }

    void dismissedUntouchedAnswersFalse()
    {
        std::optional<bool> result;
        spawnDetached(showInto(m_window.get(), {invite("i1", "Alpha")}, &result));
        BlurDialogLayer *layer = nullptr;
        QVERIFY(settings_test::settle([&] { return (layer = m_window->findChild<BlurDialogLayer *>()) != nullptr; }));
        // Closes the layer around the dialog without answering, so i1 is neither accepted nor
        // declined.
        layer->dismiss();
        QVERIFY(settings_test::settle([&] { return result.has_value(); }));
        QCOMPARE(*result, false);
        QCOMPARE(m_server->requestCount(), 0);
    }
};

QTEST_MAIN(TestPendingInvites)
#include "tst_pending_invites.moc"
