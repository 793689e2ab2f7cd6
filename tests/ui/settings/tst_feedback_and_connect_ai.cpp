// The feedback and connect-AI dialogs opened as the pages open them: what feedback sends and how
// it answers a refusal, a failure and a blank message; what the connect-AI dialog tells its
// caller after a copy, after the guide, and when dismissed.

#include "all_services.h"
#include "resources/widgets/dialogs/connect_ai_dialog.h"
#include "resources/widgets/dialogs/feedback_dialog.h"
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "services/server_communication/feedback_server_service.h"
#include "settings_test_kit.h"
#include "system/extensions/build_context_extension.h"
#include "utils/detached.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>

using testkit::ScriptedResponse;

// Drives two real dialogs in a shown window and checks what they send, display and hand back.
// Before a test, init puts a feedback service that talks to a scripted local server into the
// global AllServices, then shows the window that the dialogs open in. A test starts a dialog
// without waiting for it, finds it among the window's children, works its controls, and lets the
// event loop run until the outcome shows. The feedback rows are judged by the request body or the
// error text, the connect-AI rows by the bool that the awaited call gives back.
class TestFeedbackAndConnectAi : public QObject {
    Q_OBJECT
    std::unique_ptr<testkit::ScriptedHttpServer> m_server;
    testkit::FakeAuthTokenProvider m_session;
    std::unique_ptr<QWidget> m_window;

    template <typename D>
    D *shown() const
    {
        D *dialog = nullptr;
        // The dialog may appear some event-loop turns after the call that opens it, so the search
        // is repeated. When the time runs out the result is null, which callers must check before
        // using it.
        settings_test::settle([&] { return (dialog = m_window->findChild<D *>()) != nullptr; });
        return dialog;
    }

    void clickBeside()
    {
        // A click on the barrier, far from the card.
        auto *layer = m_window->findChild<BlurDialogLayer *>();
        const QPoint corner(3, layer->height() - 3);
        // childAt gives null where no child covers the point, and the layer itself then takes the
        // click. The point is mapped because mouseClick expects coordinates of the widget it is
        // given.
        QWidget *under = layer->childAt(corner);
        QWidget *target = under ? under : layer;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(layer, corner));
    }

private slots:
    void initTestCase() { settings_test::loadEnglish(); }
    void init()
    {
        m_session.token = "tok";
        m_server = std::make_unique<testkit::ScriptedHttpServer>();
        AllServices::instance().feedbackServerService = settings_test::endpointFor<FeedbackServerService>(*m_server, m_session);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // The window goes first and takes a dialog still open with it, while the service and the
        // server still exist. The service must leave the global too, since it was built with the
        // address of this object's session.
        m_window.reset();
        AllServices::instance().feedbackServerService.reset();
        m_server.reset();
    }

    void feedbackAnswers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("status"); // 0: no answer expected
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error"); // empty: sent and closed
        QTest::newRow("sent") << "  Love the rank charts \n" << 200 << QByteArray("{\"ok\":true}") << QString();
        QTest::newRow("refused") << "Keep me" << 200 << QByteArray("{\"ok\":false}") << "feedback_error_generic";
        QTest::newRow("server failure") << "Keep me" << 500 << QByteArray("{\"message\":\"boom\"}") << "feedback_error_generic";
        QTest::newRow("blanks only") << "   \n  " << 0 << QByteArray() << "feedback_error_empty";
    }
    void feedbackAnswers()
    {
        QFETCH(QString, typed);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        // The blank row has status 0 and gets no route, as nothing should reach the server.
        if (status)
            m_server->route("POST", "/api/v1/feedback", ScriptedResponse::json(status, answer));
        spawnDetached(FeedbackDialog::show(m_window.get(), 0));
        FeedbackDialog *dialog = shown<FeedbackDialog>();
        QVERIFY(dialog);
        // Closing may delete the dialog or just hide it. The guarded pointer turns null on
        // deletion, so the wait below can tell both cases without touching freed memory.
        QPointer<FeedbackDialog> alive(dialog);
        dialog->messageField()->setPlainText(typed);
        dialog->submit();
        if (error.isEmpty()) {
            QVERIFY(settings_test::settle([&] { return alive.isNull() || !alive->isVisible(); }));
            const Json body = Json::parse(m_server->lastRequest().body.toStdString());
            QCOMPARE(QString::fromStdString(body.at("message").get<std::string>()), typed.trimmed());
            QCOMPARE(QString::fromStdString(body.at("type").get<std::string>()), QString("feedback")); // the default kind
            return;
        }
        // Both halves are needed: before sending starts the dialog is not sending either, but it
        // has no error text yet.
        QVERIFY(settings_test::settle([&] { return !dialog->isSending() && !dialog->errorText().isEmpty(); }));
        QCOMPARE(dialog->errorText(), translate(error));
        QCOMPARE(dialog->messageField()->toPlainText(), typed); // kept for another try
        // One request even after the 500 answer, because the endpoint is set to a single attempt.
        // Blank text is stopped before any request.
        QCOMPARE(m_server->requestCount(), status ? 1 : 0);
        QVERIFY(dialog->isVisible());
    }

    void connectAiTellsWhatTheUserDid_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("result");
        QTest::newRow("copied, then close") << QStringList{"copy", "close"} << true;
        QTest::newRow("copied twice, then close") << QStringList{"copy", "copy", "close"} << true;
        QTest::newRow("guide, then close") << QStringList{"guide", "close"} << true;
        QTest::newRow("close alone") << QStringList{"close"} << false;
        // The same copy step gives true when followed by closeDialog and false when followed by
        // Escape, so the way of leaving counts as well as the copy.
        QTest::newRow("copied, clicked beside, then Escape") << QStringList{"copy", "beside", "escape"} << false;
    }
    void connectAiTellsWhatTheUserDid()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, result);
        QStringList opened;
        KitEnvironment links;
        // Records the link in place of opening it, so the guide step can be checked by comparing
        // lists.
        links.openUrl = [&](const QString &link) { opened << link; };
        KitEnvironmentOverride override(links);
        // Text left from an earlier row would let the copy check pass without a copy.
        QGuiApplication::clipboard()->clear();
        std::optional<bool> answer;
        // The window and the slot come in as parameters, which the coroutine keeps in its own
        // frame across the suspension. The slot stays empty until the dialog is done, so "not
        // answered yet" differs from an answer of false.
        auto ask = [](QWidget *window, std::optional<bool> *slot) -> QCoro::Task<void> {
            auto showing = ConnectAiDialog::show(window, 0);
            *slot = co_await std::move(showing);
        };
        spawnDetached(ask(m_window.get(), &answer));
        ConnectAiDialog *dialog = shown<ConnectAiDialog>();
        QVERIFY(dialog);
        for (const QString &step : steps) {
            if (step == "copy") {
                QTest::mouseClick(dialog->copyButton(), Qt::LeftButton);
                QCOMPARE(QGuiApplication::clipboard()->text(), ConnectAiDialog::serverAddress());
                QCOMPARE(dialog->copyButton()->label(), translate("connect_ai_copied"));
            } else if (step == "guide") {
                dialog->openGuide();
                QCOMPARE(opened, QStringList{ConnectAiDialog::guideAddress()});
            } else if (step == "close") {
                dialog->closeDialog();
            } else if (step == "beside") {
                clickBeside();
                // Gives a close set off by the click time to happen before the dialog is found
                // still open.
                QTest::qWait(10);
                QVERIFY(dialog->isVisible() && !answer.has_value()); // a click beside does nothing
            } else {
                QTest::keyClick(m_window->findChild<BlurDialogLayer *>(), Qt::Key_Escape);
            }
        }
        QVERIFY(settings_test::settle([&] { return answer.has_value(); }));
        QCOMPARE(*answer, result);
        QVERIFY(ConnectAiDialog::serverAddress().endsWith("/mcp"));
    }
};

QTEST_MAIN(TestFeedbackAndConnectAi)
#include "tst_feedback_and_connect_ai.moc"
