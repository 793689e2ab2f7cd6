#pragma once

#include "services/auth/firebase_options.h"
#include "utils/json.h"

#include <QString>
#include <optional>

namespace testkit {

// The Firebase Auth emulator that the ctest fixture "auth_emulator" starts (scripts/auth-emulator).
// Tests that need it call `available()` and skip when it is not installed.
class AuthEmulator {
public:
    AuthEmulator();

    bool available() const { return m_address.has_value(); }
    // Why it is not available (for QSKIP).
    QString unavailableReason() const { return m_reason; }
    // "127.0.0.1:PORT"
    QString address() const { return m_address.value_or(QString()); }
    QString projectId() const { return QStringLiteral("demo-tallyfox"); }
    // Options that point the client at the emulator.
    FirebaseOptions options() const;

    // Deletes every account of the project.
    void clearAccounts() const;
    // The out-of-band codes the emulator "sent" (newest last), optionally for one address and kind.
    Json oobCodes(const QString &email = {}, const QString &requestType = {}) const;
    // Applies the newest verification code of the address; false when there is none.
    bool verifyEmail(const QString &email) const;
    // Disables or enables an account (admin call with the emulator's owner credential).
    void setDisabled(const QString &uid, bool disabled) const;

private:
    Json request(const QByteArray &method, const QString &path, const Json &body = Json(), bool admin = false) const;

    std::optional<QString> m_address;
    QString m_reason;
};

// A unique address per call, so that tests never collide on accounts.
QString uniqueEmail(const QString &prefix = QStringLiteral("user"));

} // namespace testkit
