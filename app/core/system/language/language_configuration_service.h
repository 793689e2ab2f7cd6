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

private:
    bool m_loaded = false;
};
