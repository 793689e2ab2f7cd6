#pragma once

#include "utils/json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The store an app is published in: Apple's App Store (ios) or Google Play (android).
// Used like an enumeration: StorePlatform::ios, switch (platform), platform == StorePlatform::android.
class StorePlatform {
public:
    enum Member : std::uint8_t { ios, android };

    constexpr StorePlatform(Member member = ios) : m_member(member) {}
    constexpr operator Member() const { return m_member; }

    // All members in declaration order.
    static QList<StorePlatform> values() { return {ios, android}; }

    // The wire value: "ios" or "android".
    QString value() const;
    // The position an unranked keyword counts as in rank changes: 201 on ios, 31 on android.
    int unrankedRank() const { return m_member == android ? 31 : 201; }
    // "App Store (iOS)" or "Google Play (Android)".
    QString fullLabel() const;
    // The app's public store page in the given country.
    QString storeUrl(const QString &appId, const QString &countryCode) const;

    // android for a text whose trimmed, lower-cased form is "android"; ios for anything else.
    static StorePlatform fromValue(const QString &text);
    static StorePlatform fromValue(const Json &value);
    static StorePlatform fromValue(StorePlatform platform) { return platform; }

    // A non-blank platform text decides (fromValue); else a given platform; else the shape of
    // the app id: a package name gives android, anything else ios.
    static StorePlatform resolve(const Json &platformValue, const QString &appId);
    static StorePlatform resolve(std::optional<StorePlatform> platform, const QString &appId);

    // True for a trimmed text of at least two dot-separated segments, each an ASCII letter
    // followed by letters, digits and underscores (com.example.app).
    static bool looksLikePackageName(const QString &text);

    // The built-in web addresses of the two stores.
    static QString appStoreWebBase();
    static QString playStoreWebBase();

private:
    Member m_member;
};
