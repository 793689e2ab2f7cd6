#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace standin {

// The claims of a verified ID token that the stand-in uses.
struct TokenUser {
    QString uid;
    QString email;
    QString name;
    // When the user last signed in with their credentials (Unix seconds), when the token says.
    std::optional<std::int64_t> authTime;
};

// Checks ID tokens of the Firebase Auth emulator: unsigned JWTs (alg "none") whose audience is
// the project id, whose issuer is "https://securetoken.google.com/<project id>", that have not
// expired and that name a user ("sub"). Anything else is refused.
class IdTokenVerifier {
public:
    explicit IdTokenVerifier(QString projectId) : m_projectId(std::move(projectId)) {}

    // `nowSeconds`: the current Unix time.
    std::optional<TokenUser> verify(const QByteArray &token, std::int64_t nowSeconds) const;

private:
    QString m_projectId;
};

} // namespace standin
