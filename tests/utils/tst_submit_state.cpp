// A form's submission: the order of what it tells, the failure's words, and a form that goes
// away while its work is still running.
#include "services/auth/firebase_exception.h"
#include "support/await.h"
#include "utils/submit_state.h"

#include <QCoro/QCoroSignal>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace testkit;

namespace {

// Lets the test decide when the submitted work ends.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

} // namespace

class SubmitStateTest : public QObject {
    Q_OBJECT

    QList<SubmitState> told;
    std::function<void(SubmitState)> record()
    {
        return [this](SubmitState state) { told << state; };
    }
    QList<int> kinds() const
    {
        QList<int> result;
        for (const SubmitState &state : told) {
            result << int(state.kind);
        }
        return result;
    }

private slots:
    void init() { told.clear(); }

    void successAndFailure_data()
    {
        // failure: empty for none, "runtime" for a plain error, else the sign-in service's code.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<ErrorUse>("use");
        QTest::addColumn<QString>("key");
        QTest::newRow("success") << QString() << ErrorUse::signIn << QString();
        QTest::newRow("sign-in words") << QStringLiteral("auth/wrong-password") << ErrorUse::signIn
                                       << QStringLiteral("auth_error_wrong_password");
        QTest::newRow("registration words for the same failure")
            << QStringLiteral("auth/wrong-password") << ErrorUse::registration
            << QStringLiteral("auth_error_registration_failed");
        QTest::newRow("general failure") << QStringLiteral("runtime") << ErrorUse::general
                                         << QStringLiteral("error_generic");
    }

    // Loading first, then finishLoading, then success or the failure's key for the form's use.
    void successAndFailure()
    {
        QFETCH(QString, failure);
        QFETCH(ErrorUse, use);
        QFETCH(QString, key);
        QObject form;
        auto work = [failure]() -> QCoro::Task<void> {
            if (failure == QLatin1String("runtime")) {
                throw std::runtime_error("down");
            }
            if (!failure.isEmpty()) {
                throw FirebaseException(QStringLiteral("auth"), failure, QStringLiteral("refused"));
            }
            co_return;
        };
        await(runSubmit(&form, record(), work, use));
        const SubmitState::Kind last = key.isEmpty() ? SubmitState::success : SubmitState::error;
        QCOMPARE(kinds(), (QList<int>{SubmitState::loading, SubmitState::finishLoading, last}));
        QCOMPARE(told.last().message, key);
    }

    // Busy only while the work runs.
    void busyWhileWaiting()
    {
        QObject form;
        Gate gate;
        auto work = [&gate]() -> QCoro::Task<void> {
            auto opened = qCoro(&gate, &Gate::opened);
            co_await std::move(opened);
        };
        auto running = runSubmit(&form, record(), work, ErrorUse::general);
        QCOMPARE(kinds(), QList<int>{SubmitState::loading});
        QVERIFY(told.last().busy());
        gate.open();
        await(std::move(running));
        QCOMPARE(kinds(), (QList<int>{SubmitState::loading, SubmitState::finishLoading, SubmitState::success}));
        QVERIFY(!told.at(1).busy());
        QVERIFY(!told.last().busy());
    }

    // The form went away while the work ran (its window closed): nothing more is told, also not
    // a failure of the work.
    void formGoneWhileWaiting_data()
    {
        QTest::addColumn<bool>("workFails");
        QTest::newRow("work succeeds") << false;
        QTest::newRow("work fails") << true;
    }

    void formGoneWhileWaiting()
    {
        QFETCH(bool, workFails);
        auto form = std::make_unique<QObject>();
        Gate gate;
        auto work = [&gate, workFails]() -> QCoro::Task<void> {
            auto opened = qCoro(&gate, &Gate::opened);
            co_await std::move(opened);
            if (workFails) {
                throw std::runtime_error("down");
            }
        };
        auto running = runSubmit(form.get(), record(), work, ErrorUse::general);
        form.reset();
        gate.open();
        await(std::move(running));
        QCOMPARE(kinds(), QList<int>{SubmitState::loading});
    }
};

QTEST_GUILESS_MAIN(SubmitStateTest)
#include "tst_submit_state.moc"
