#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace testkit {

// An ID token as the Firebase Auth emulator issues it: an unsigned JWT (alg "none") with the
// claims of a signed-in user. Defaults give a token of project "demo-tallyfox" valid for an hour.
struct FakeIdToken {
    QString uid = QStringLiteral("user-1");
    QString email = QStringLiteral("user1@example.com");
    QString name;
    QString projectId = QStringLiteral("demo-tallyfox");
    QString issuer;              // empty: "https://securetoken.google.com/" + projectId
    QString audience;            // empty: projectId
    std::int64_t issuedAt = 0;   // 0: now
    std::int64_t expiresAt = 0;  // 0: issuedAt + 3600
    QString algorithm = QStringLiteral("none");

    QByteArray encode() const;
};

// A valid emulator token of the given user.
QByteArray fakeIdToken(const QString &uid, const QString &email, const QString &projectId = QStringLiteral("demo-tallyfox"));

} // namespace testkit
