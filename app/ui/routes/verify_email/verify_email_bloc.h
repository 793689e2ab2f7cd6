#pragma once

#include "utils/bloc.h"

#include <QString>
#include <chrono>
#include <functional>
#include <variant>

struct InitialVerifyEmailEvent {};
struct ResendVerifyEmailEvent {};
struct CheckVerifyEmailEvent {};
using VerifyEmailEvent = std::variant<InitialVerifyEmailEvent, ResendVerifyEmailEvent, CheckVerifyEmailEvent>;

struct VerifyEmailState {
    enum Kind { initial, waiting, loading, finishLoading, resent, verified, error };
    Kind kind = initial;
    QString message; // error: the failure's own text
};

// Waits for the user's address to be verified: checks every `pollInterval` (on the time
// source), resends the message on request.
class VerifyEmailBloc : public Bloc<VerifyEmailEvent, VerifyEmailState> {
    Q_OBJECT
public:
    struct Steps {
        std::function<std::optional<QString>()> currentUserEmail;
        std::function<QCoro::Task<bool>()> checkEmailVerified;
        std::function<QCoro::Task<void>()> sendVerificationEmail;
    };
    static Steps defaultSteps();

    explicit VerifyEmailBloc(Steps steps = defaultSteps(), QObject *parent = nullptr);
    ~VerifyEmailBloc() override;

    std::chrono::milliseconds pollInterval{std::chrono::seconds(5)};

    // The signed-in user's address ("" when there is none).
    QString email() const { return m_email; }
    bool isPolling() const { return m_pollRun != 0 && !isClosed(); }
    int checksStarted() const { return m_checksStarted; }

protected:
    QCoro::Task<void> handle(VerifyEmailEvent event) override;

private:
    void startPolling();
    void stopPolling();
    QCoro::Task<void> check();
    QCoro::Task<void> resend();
    static QCoro::Task<void> pollLoop(QPointer<VerifyEmailBloc> bloc, quint64 run, std::chrono::milliseconds interval);

    Steps m_steps;
    QString m_email;
    quint64 m_pollRun = 0;    // the running poll loop; 0 when none
    quint64 m_nextRun = 0;
    bool m_checking = false;  // a check is in flight
    bool m_verified = false;
    int m_checksStarted = 0;
};
