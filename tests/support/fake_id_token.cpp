/*
 * Builds an unsigned JWT in memory: `encode` fills in the defaults, writes header and claims as
 * JSON, and joins their base64url forms with dots. `fakeIdToken` is a shortcut that sets user and
 * project and leaves the rest at the defaults.
 */
#include "support/fake_id_token.h"

#include "utils/json.h"

#include <QDateTime>

namespace testkit {

namespace {
// JWT parts use the URL-safe alphabet without "=" padding, which plain base64 would not give.
QByteArray part(const Json &value)
{
    return QByteArray::fromStdString(value.dump()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
} // namespace

QByteArray FakeIdToken::encode() const
{
    const std::int64_t iat = issuedAt ? issuedAt : QDateTime::currentSecsSinceEpoch();
    // Follows the issue time unless set: an `issuedAt` of 1000 gives 4600. An earlier value can be
    // set to get an expired token.
    const std::int64_t exp = expiresAt ? expiresAt : iat + 3600;
    Json header = Json::object();
    header["alg"] = algorithm.toStdString();
    header["typ"] = "JWT";
    Json payload = Json::object();
    if (!name.isEmpty()) {
        payload["name"] = name.toStdString();
    }
    payload["email"] = email.toStdString();
    payload["email_verified"] = true;
    payload["auth_time"] = iat;
    payload["user_id"] = uid.toStdString();
    payload["firebase"] = Json{{"identities", Json{{"email", Json::array({email.toStdString()})}}}, {"sign_in_provider", "password"}};
    payload["iat"] = iat;
    payload["exp"] = exp;
    payload["aud"] = (audience.isEmpty() ? projectId : audience).toStdString();
    payload["iss"] = (issuer.isEmpty() ? QStringLiteral("https://securetoken.google.com/") + projectId : issuer).toStdString();
    payload["sub"] = uid.toStdString();
    // The final dot ends the claims and leaves the signature part empty, whatever `algorithm`
    // says, so the token still has three parts.
    return part(header) + '.' + part(payload) + '.';
}

QByteArray fakeIdToken(const QString &uid, const QString &email, const QString &projectId)
{
    FakeIdToken token;
    token.uid = uid;
    token.email = email;
    token.projectId = projectId;
    return token.encode();
}

} // namespace testkit
