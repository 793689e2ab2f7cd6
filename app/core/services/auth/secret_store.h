#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

// Where secrets (the sign-in session's refresh token) are kept between runs. Production uses
// the system keychain; tests use an in-memory store. There is no clear-text fallback: when no
// keychain is available, writes fail and the session lasts until the process ends.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret stored under the key, or none. Fails with SecretStoreError when the store
    // cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a key that holds nothing succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system keychain through QtKeychain (Secret Service on Linux), under one service name.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
};
