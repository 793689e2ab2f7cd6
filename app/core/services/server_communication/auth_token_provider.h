#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// What the backend client needs of the signed-in session: the user's ID token (not forced
// fresh; none without a signed-in user) and the active team's id. AuthService implements it;
// tests use a fake.
class AuthTokenProvider {
public:
    virtual ~AuthTokenProvider() = default;

    virtual QCoro::Task<std::optional<QString>> getIdToken() = 0;
    virtual std::optional<QString> activeTeamId() const = 0;

    // The process-wide provider the endpoint objects use when none was given to them.
    // May be null (no session service yet): requests then go out without a token or team.
    static AuthTokenProvider *instance();
    static void setInstance(AuthTokenProvider *provider);
};
