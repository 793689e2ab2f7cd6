#pragma once

#include "services/auth/secret_store.h"

#include <QMap>

namespace testkit {

// A keychain held in memory. `unavailable` makes every operation fail, as on a machine
// without a keychain.
class InMemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QMap<QString, QString> entries;
    bool unavailable = false;
    int writes = 0;
};

} // namespace testkit
