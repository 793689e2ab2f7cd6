#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Remembers the chosen interface language (its code). Until initialize() has run there is no
// store: reads answer nothing and writes are dropped.
class LanguageConfigurationService {
public:
    // Takes the process-wide preference store (PreferenceStore::instance()).
    QCoro::Task<void> initialize();

    std::optional<QString> getLanguageCode() const;
    QCoro::Task<void> setLanguageCode(QString code);

    // The code an earlier run stored, read from the process-wide store without a service (the
    // start-up shows the first screen in it); nothing when none is stored or there is no store.
    static std::optional<QString> storedLanguageCode();

private:
    bool m_loaded = false;
};
