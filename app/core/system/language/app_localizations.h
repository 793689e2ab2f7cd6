#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Translation tables and lookups. Every table of the 34 languages is read once, by the first
// load(), from the assets "lang/<code>.json"; later loads only change the current language.
class AppLocalizations {
public:
    explicit AppLocalizations(QString languageCode = QStringLiteral("en"));

    const QString &languageCode() const { return m_languageCode; }

    // Makes this language the current one and loads all tables if none is loaded yet.
    bool load();

    // The text of the key in this language, else in English, else the key itself.
    QString translate(const QString &key) const;
    // The integer with this language's digits and grouping separator (English data when Qt
    // has none for the language).
    QString formatCount(qint64 value) const;

    // As translate(), in the language loaded last, and nothing when English has no text either.
    static std::optional<QString> translateCurrent(const QString &key);
    static QString currentLanguageCode();

    // The localisation the screens use: the one the root made active last (English, with
    // whatever tables are loaded, until then).
    static const AppLocalizations &of();
    static void setActive(const AppLocalizations &localizations);

    // Reads one asset; tests replace it to count or fake reads. Returns nothing when missing.
    using AssetReader = std::function<std::optional<QByteArray>(const QString &path)>;
    static void setAssetReader(AssetReader reader); // empty restores the resource reader
    // Drops every table and the current language (tests).
    static void resetForTests();

private:
    QString m_languageCode;
};

// Builds the localisation of a language for the root: a new AppLocalizations after its load().
class AppLocalizationsDelegate {
public:
    static bool isSupported(const QString &languageCode);
    static AppLocalizations load(const QString &languageCode);
    static bool shouldReload() { return true; }
};

// Announces that the active localisation changed, so that screens refresh their texts.
class LocalizationNotifier : public QObject {
    Q_OBJECT
public:
    static LocalizationNotifier &instance();
signals:
    void changed();
};
