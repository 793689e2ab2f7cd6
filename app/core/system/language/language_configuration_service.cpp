/*
 * Keeps the language code in the process-wide preference store, behind a flag that initialize()
 * sets when that store exists. The static reader skips the flag, so it needs no initialised
 * service.
 */
#include "system/language/language_configuration_service.h"

#include "utils/preference_keys.h"
#include "utils/preference_store.h"

QCoro::Task<void> LanguageConfigurationService::initialize()
{
    m_loaded = PreferenceStore::instance() != nullptr;
    co_return;
}

std::optional<QString> LanguageConfigurationService::getLanguageCode() const
{
    return m_loaded ? storedLanguageCode() : std::nullopt;
}

std::optional<QString> LanguageConfigurationService::storedLanguageCode()
{
    auto *store = PreferenceStore::instance();
    if (!store)
        return std::nullopt;
    return store->getString(prefkeys::languageCode);
}

QCoro::Task<void> LanguageConfigurationService::setLanguageCode(QString code)
{
    // Both the flag and a store are needed; otherwise the code is dropped without an error.
    if (auto *store = m_loaded ? PreferenceStore::instance() : nullptr)
        store->setString(prefkeys::languageCode, code);
    co_return;
}
