/*
 * Implements the secret store on a plain map, with the `unavailable` check ahead of any access, so
 * a failing call changes neither the entries nor the count.
 */
#include "in_memory_secret_store.h"

namespace testkit {

QCoro::Task<std::optional<QString>> InMemorySecretStore::read(QString key)
{
    if (unavailable) {
        throw SecretStoreError("no keychain");
    }
    // A missing key gives no value, which differs from a stored empty string.
    if (!entries.contains(key)) {
        co_return std::nullopt;
    }
    co_return entries.value(key);
}

QCoro::Task<void> InMemorySecretStore::write(QString key, QString value)
{
    if (unavailable) {
        throw SecretStoreError("no keychain");
    }
    // Overwriting a key counts again; removals are not counted.
    ++writes;
    entries.insert(key, value);
    co_return;
}

QCoro::Task<void> InMemorySecretStore::remove(QString key)
{
    if (unavailable) {
        throw SecretStoreError("no keychain");
    }
    entries.remove(key);
    co_return;
}

} // namespace testkit
