/*
 * Turns the text of an ID token into the user it names, or into nothing as soon as one check
 * fails. The token is split at its dots, header and payload are decoded to JSON objects, and then
 * algorithm, audience, issuer, expiry and user id are checked in that order. Verification changes
 * no state, so the result depends only on the project id, the token and the given time.
 */
#include "backend/id_token_verifier.h"

#include "utils/json.h"
#include "utils/outside_json.h"

#include <QByteArrayList>

namespace standin {

namespace {

std::optional<Json> decodePart(const QByteArray &part)
{
    // Token parts are base64url without padding. A character outside that alphabet makes the
    // decoding fail instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals
                                                                  | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    try {
        Json value = parseOutsideJson<Json>(std::string_view(decoded.decoded.constData(), std::size_t(decoded.decoded.size())));
        if (!value.is_object()) {
            return std::nullopt;
        }
        return value;
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

// A claim that is missing or not a string reads as empty, so a numeric "sub" counts as no user id.
QString text(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

std::optional<TokenUser> IdTokenVerifier::verify(const QByteArray &token, std::int64_t nowSeconds) const
{
    const QByteArrayList parts = token.split('.');
    // The third part may be empty: an unsigned token ends in a dot, and "a.b." still splits into
    // three parts.
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty()) {
        return std::nullopt;
    }
    const auto header = decodePart(parts[0]);
    const auto payload = decodePart(parts[1]);
    if (!header || !payload) {
        return std::nullopt;
    }
    // Only the emulator's unsigned tokens are accepted: a token that claims a signature cannot
    // be checked here, so it is refused rather than trusted.
    if (text(*header, "alg") != QLatin1String("none")) {
        return std::nullopt;
    }
    if (text(*payload, "aud") != m_projectId
        || text(*payload, "iss") != QStringLiteral("https://securetoken.google.com/") + m_projectId) {
        return std::nullopt;
    }
    const auto exp = payload->find("exp");
    // A token is already expired in the second that "exp" names: with exp 1000 it passes at 999
    // and is refused at 1000.
    if (exp == payload->end() || !exp->is_number() || exp->get<double>() <= double(nowSeconds)) {
        return std::nullopt;
    }
    TokenUser user;
    user.uid = text(*payload, "sub");
    if (user.uid.isEmpty()) {
        user.uid = text(*payload, "user_id");
    }
    if (user.uid.isEmpty()) {
        return std::nullopt;
    }
    user.email = text(*payload, "email");
    user.name = text(*payload, "name");
    const auto authTime = payload->find("auth_time");
    // Optional claim: without a number here authTime stays unset and the token is still accepted.
    if (authTime != payload->end() && authTime->is_number()) {
        user.authTime = std::int64_t(authTime->get<double>());
    }
    return user;
}

} // namespace standin
