#pragma once

#include <QString>
#include <stdexcept>

// An error of a cloud service that carries a text code, as the cloud SDKs report them
// ("wrong-password", "network-request-failed", ...). Its text form is "[plugin/code] message".
class FirebaseException : public std::runtime_error {
public:
    FirebaseException(QString plugin, QString code, QString message);

    const QString &plugin() const { return m_plugin; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    QString toString() const;

private:
    QString m_plugin;
    QString m_code;
    QString m_message;
};

// An error of Firebase Authentication (plugin "firebase_auth").
class FirebaseAuthException : public FirebaseException {
public:
    FirebaseAuthException(QString code, QString message = {});

    // The SDK's code for an error message of the Identity Toolkit or Secure Token REST API
    // ("EMAIL_EXISTS", "WEAK_PASSWORD : Password should be ...", ...).
    static QString codeForServerError(const QString &serverMessage);
    // The SDK's English message for a code ("" when there is none of its own).
    static QString messageForCode(const QString &code);
};
