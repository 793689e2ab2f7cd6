/*
 * Holds the writing side of the in-memory store and the guard that installs it as the global
 * PreferenceStore. The typed setters all end in `set`, so the failure switch and the write count
 * apply to every kind of value.
 */
#include "support/in_memory_preference_store.h"

#include <stdexcept>

namespace testkit {

void InMemoryPreferenceStore::set(const QString &key, Value value)
{
    // Throwing first leaves both the stored value and the write count untouched.
    if (failWrites) throw std::runtime_error("preference store: write failed");
    ++m_writes;
    m_values.insert(key, std::move(value));
}

void InMemoryPreferenceStore::remove(const QString &key)
{
    if (failWrites) throw std::runtime_error("preference store: write failed");
    // Removing a key that is absent counts as a write too.
    ++m_writes;
    m_values.remove(key);
}

ScopedPreferenceStore::ScopedPreferenceStore() : ScopedPreferenceStore(std::make_shared<InMemoryPreferenceStore>()) {}

ScopedPreferenceStore::ScopedPreferenceStore(std::shared_ptr<InMemoryPreferenceStore> store) : m_store(std::move(store))
{
    PreferenceStore::setInstance(m_store);
}

ScopedPreferenceStore::~ScopedPreferenceStore() { PreferenceStore::setInstance(nullptr); }

} // namespace testkit
