/*
 * Holds the translation tables of all languages in process-wide state and answers text and number
 * lookups from them. The first load() reads every language's main table and merges the area tables
 * into it; later ones only record their language code. An AppLocalizations object is little more
 * than a language code, so copies are cheap and share the tables. Two notions of the present
 * language exist side by side: the code of the last load(), used by translateCurrent, and the
 * object given to setActive, returned by of(). Call load() before setActive(), which loads nothing
 * itself.
 */
#include "system/language/app_localizations.h"

#include "system/language/language_option.h"
#include "utils/json.h"
#include "utils/outside_json.h"

#include <QDir>
#include <QFile>
#include <QLocale>

namespace {

using Table = QHash<QString, QString>;

// Language code to merged table. Being empty is what makes load() read the files.
QHash<QString, Table> g_allTranslations;
// Set by each load(), even when that object is never made active.
QString g_currentLanguageCode;
AppLocalizations::AssetReader g_reader;

AppLocalizations &active()
{
    static AppLocalizations localizations;
    return localizations;
}

// An asset that cannot be opened gives nullopt, whereas an empty file gives empty bytes and is
// left to parseTable to refuse.
std::optional<QByteArray> readAsset(const QString &path)
{
    if (g_reader)
        return g_reader(path);
    QFile file(QLatin1Char(':') + path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<Table> parseTable(const QByteArray &bytes)
{
    const Json json = parseOutsideJsonOrDiscarded<Json>(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!json.is_object())
        return std::nullopt;
    Table table;
    table.reserve(static_cast<qsizetype>(json.size()));
    for (const auto &[key, value] : json.items()) {
        // A value that is not a string is kept as its JSON text, so the number 5 becomes "5" and
        // no key is lost.
        const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                               : QString::fromStdString(value.dump());
        table.insert(QString::fromStdString(key), text);
    }
    return table;
}

// The folders below lang/ that hold a part of every language's table (one per area of the
// application, lang/<area>/<code>.json). Only the shipped resources have them: a test's own asset
// reader serves the main tables alone.
QStringList tableAreas()
{
    if (g_reader)
        return {};
    // Sorted by name, so the merge order, and with it the winner of a repeated key, is fixed.
    return QDir(QStringLiteral(":/lang")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

void loadAllTables()
{
    const QStringList areas = tableAreas();
    for (LanguageOption option : language_option::all()) {
        const QString code = language_option::code(option);
        const QString file = code + QStringLiteral(".json");
        // The main table decides whether a language exists: when it is missing or is not a JSON
        // object, the language's area files are not read either.
        const auto bytes = readAsset(QStringLiteral("lang/") + file);
        if (!bytes)
            continue;
        auto table = parseTable(*bytes);
        if (!table)
            continue;
        for (const QString &area : areas) {
            const auto part = readAsset(QStringLiteral("lang/") + area + QLatin1Char('/') + file);
            if (!part)
                continue;
            // Inserting a hash overwrites equal keys: an area's entry beats the main table's, and
            // a later area beats an earlier one.
            if (auto entries = parseTable(*part))
                table->insert(*entries);
        }
        g_allTranslations.insert(code, std::move(*table));
    }
}

// The fallback to English works per key, so a partly translated language shows English only for
// its gaps.
std::optional<QString> lookup(const QString &languageCode, const QString &key)
{
    const auto table = g_allTranslations.constFind(languageCode);
    if (table != g_allTranslations.constEnd()) {
        const auto it = table->constFind(key);
        if (it != table->constEnd())
            return *it;
    }
    const auto english = g_allTranslations.constFind(QStringLiteral("en"));
    if (english != g_allTranslations.constEnd()) {
        const auto it = english->constFind(key);
        if (it != english->constEnd())
            return *it;
    }
    return std::nullopt;
}

const QLocale &numberLocale(const QString &languageCode)
{
    static QHash<QString, QLocale> cache;
    auto it = cache.find(languageCode);
    if (it == cache.end()) {
        // Norwegian is tabled under "no"; the locale database knows the written standard as "nb".
        const QString localeName = languageCode == QLatin1String("no") ? QStringLiteral("nb") : languageCode;
        QLocale locale(localeName);
        // A language the locale database does not know takes the English form; every other
        // writes counts with its own digits and separators (Arabic and Bengali digits too).
        if (locale.language() == QLocale::C || locale.name().left(2) != localeName.left(2))
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        locale.setNumberOptions(QLocale::DefaultNumberOptions);
        it = cache.insert(languageCode, locale);
    }
    return *it;
}

} // namespace

AppLocalizations::AppLocalizations(QString languageCode) : m_languageCode(std::move(languageCode)) {}

// Reports true even when no table could be read; the map then stays empty and the next call tries
// again.
bool AppLocalizations::load()
{
    g_currentLanguageCode = m_languageCode;
    if (g_allTranslations.isEmpty())
        loadAllTables();
    return true;
}

QString AppLocalizations::translate(const QString &key) const
{
    // A key found in neither language is shown as itself.
    return lookup(m_languageCode, key).value_or(key);
}

QString AppLocalizations::formatCount(qint64 value) const
{
    const QLocale &locale = numberLocale(m_languageCode);
    // These languages leave a four-digit number ungrouped ("1234") and group longer ones in
    // threes. Qt 6.4 applies the two-digit minimum to every group and writes 1234567 as
    // "1234.567", so longer numbers are grouped here.
    static const QStringList minimumTwoDigits{QStringLiteral("es"), QStringLiteral("pl"), QStringLiteral("bg"),
                                              QStringLiteral("sq")};
    // Negated as unsigned, because the lowest qint64 has no positive counterpart: it gives
    // 9223372036854775808 without overflow.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    if (magnitude < 10000 || !minimumTwoDigits.contains(locale.name().left(2)))
        return locale.toString(value);
    QString digits = QString::number(magnitude);
    const QString separator = locale.groupSeparator();
    // Works from the right so that earlier insertions do not shift the positions still to come.
    // 1234567 gets a separator at 4, then at 1: "1234.567", then "1.234.567".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return value < 0 ? locale.negativeSign() + digits : digits;
}

// Leaves the missing case to the caller as nullopt, unlike translate().
std::optional<QString> AppLocalizations::translateCurrent(const QString &key)
{
    return lookup(g_currentLanguageCode, key);
}

QString AppLocalizations::currentLanguageCode() { return g_currentLanguageCode; }

const AppLocalizations &AppLocalizations::of() { return active(); }

void AppLocalizations::setActive(const AppLocalizations &localizations)
{
    // Assigned before the signal, so directly connected slots that translate again already get the
    // new language.
    active() = localizations;
    emit LocalizationNotifier::instance().changed();
}

// Affects later reads only; tables already loaded stay until resetForTests() clears them.
void AppLocalizations::setAssetReader(AssetReader reader) { g_reader = std::move(reader); }

// The asset reader stays set, and no change signal is sent.
void AppLocalizations::resetForTests()
{
    g_allTranslations.clear();
    g_currentLanguageCode.clear();
    active() = AppLocalizations();
}

bool AppLocalizationsDelegate::isSupported(const QString &languageCode)
{
    // English is also the answer for an unknown code, so it counts as supported only when "en" was
    // asked for.
    return language_option::fromLanguageCode(languageCode) != LanguageOption::english ||
           languageCode == QLatin1String("en");
}

// The result is not active yet; that takes setActive().
AppLocalizations AppLocalizationsDelegate::load(const QString &languageCode)
{
    AppLocalizations localizations(languageCode);
    localizations.load();
    return localizations;
}

LocalizationNotifier &LocalizationNotifier::instance()
{
    // Never deleted here, so it remains usable while other static objects are destroyed at exit.
    static LocalizationNotifier *notifier = new LocalizationNotifier;
    return *notifier;
}
