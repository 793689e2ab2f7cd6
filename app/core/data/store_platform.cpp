/*
 * Maps a platform to its wire text, label and store page, and works a platform out from stored
 * data. The two resolve overloads form a chain: a usable platform text or a given platform
 * decides, and otherwise the shape of the app id does. Store pages are built on the two web bases,
 * with the app id and country encoded.
 */
#include "data/store_platform.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// Percent-encodes a query component: unreserved characters stay, a blank becomes "+".
QString encodeQueryComponent(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size());
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : utf8) {
        // A plain char may be signed, and a negative value would index outside hex after the
        // shift. As unsigned bytes, "é" (0xC3 0xA9) becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out += QLatin1Char(char(c));
        } else if (c == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xF]);
        }
    }
    return out;
}

// The slash is encoded too, so the text cannot add a path segment. A blank becomes "%20" here, not
// "+".
QString encodePathSegment(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

} // namespace

QString StorePlatform::value() const
{
    return m_member == android ? QStringLiteral("android") : QStringLiteral("ios");
}

QString StorePlatform::fullLabel() const
{
    return m_member == android ? QStringLiteral("Google Play (Android)") : QStringLiteral("App Store (iOS)");
}

QString StorePlatform::appStoreWebBase() { return QStringLiteral("https://apps.apple.com"); }

QString StorePlatform::playStoreWebBase() { return QStringLiteral("https://play.google.com"); }

QString StorePlatform::storeUrl(const QString &appId, const QString &countryCode) const
{
    const QString country = countryCode.toLower();
    if (m_member == android) {
        return playStoreWebBase() + QStringLiteral("/store/apps/details?id=") + encodeQueryComponent(appId)
            + QStringLiteral("&gl=") + encodeQueryComponent(country);
    }
    // The id and the country are placed into the path as single, encoded segments.
    return appStoreWebBase() + QLatin1Char('/') + encodePathSegment(country) + QStringLiteral("/app/id")
        + encodePathSegment(appId);
}

StorePlatform StorePlatform::fromValue(const QString &text)
{
    return text.trimmed().toLower() == QLatin1String("android") ? android : ios;
}

StorePlatform StorePlatform::fromValue(const Json &value)
{
    if (!value.is_string()) {
        return ios;
    }
    return fromValue(QString::fromStdString(value.get<std::string>()));
}

StorePlatform StorePlatform::resolve(const Json &platformValue, const QString &appId)
{
    if (platformValue.is_string()) {
        const QString text = QString::fromStdString(platformValue.get<std::string>());
        // A blank text counts as no platform and leaves the choice to the app id. An unknown text
        // such as "web" still decides, and gives ios even for a package name.
        if (!text.trimmed().isEmpty()) {
            return fromValue(text);
        }
    }
    // The typed empty optional selects the other overload, which then looks at the app id.
    return resolve(std::optional<StorePlatform>(), appId);
}

StorePlatform StorePlatform::resolve(std::optional<StorePlatform> platform, const QString &appId)
{
    if (platform) {
        return *platform;
    }
    return looksLikePackageName(appId) ? android : ios;
}

bool StorePlatform::looksLikePackageName(const QString &text)
{
    // The whole trimmed text has to match: "com.example.app" does, "123456789" and "com.1app" do
    // not.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z][a-zA-Z0-9_]*(\\.[a-zA-Z][a-zA-Z0-9_]*)+")));
    return pattern.match(text.trimmed()).hasMatch();
}
