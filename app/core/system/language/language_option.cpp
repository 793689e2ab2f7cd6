/*
 * Maps each interface language to its code, native name and flag region through one constant
 * table. Lookups by option index the table directly, while the lookup by code scans it. The list
 * of all options is built from the same rows, so it follows the table's order.
 */
#include "system/language/language_option.h"

#include "system/extensions/itunes_countries.h"

namespace {

struct Entry {
    LanguageOption option;
    const char *code;
    // UTF-8 text, hence fromUtf8() in nativeName(); the code and the region are plain ASCII.
    const char *nativeName;
    // Country whose flag stands for the language; it can differ from the code, as with "en" and GB
    // or "uk" and UA.
    const char *region;
};

// Row order must equal the enumerator order, because entry() uses the enum value as the index:
// german is 7 and must be the eighth row. A language added in only one of the two places shifts
// later lookups or makes them read past the end.
const Entry kEntries[] = {
    {LanguageOption::english, "en", "English", "GB"},
    {LanguageOption::arabic, "ar", "العربية", "SA"},
    {LanguageOption::bulgarian, "bg", "Български", "BG"},
    {LanguageOption::bengali, "bn", "বাংলা", "BD"},
    {LanguageOption::bosnian, "bs", "Bosanski", "BA"},
    {LanguageOption::czech, "cs", "Čeština", "CZ"},
    {LanguageOption::danish, "da", "Dansk", "DK"},
    {LanguageOption::german, "de", "Deutsch", "DE"},
    {LanguageOption::greek, "el", "Ελληνικά", "GR"},
    {LanguageOption::spanish, "es", "Español", "ES"},
    {LanguageOption::finnish, "fi", "Suomi", "FI"},
    {LanguageOption::french, "fr", "Français", "FR"},
    {LanguageOption::hebrew, "he", "עברית", "IL"},
    {LanguageOption::hindi, "hi", "हिन्दी", "IN"},
    {LanguageOption::croatian, "hr", "Hrvatski", "HR"},
    {LanguageOption::hungarian, "hu", "Magyar", "HU"},
    {LanguageOption::indonesian, "id", "Bahasa Indonesia", "ID"},
    {LanguageOption::italian, "it", "Italiano", "IT"},
    {LanguageOption::japanese, "ja", "日本語", "JP"},
    {LanguageOption::korean, "ko", "한국어", "KR"},
    {LanguageOption::dutch, "nl", "Nederlands", "NL"},
    {LanguageOption::norwegian, "no", "Norsk", "NO"},
    {LanguageOption::polish, "pl", "Polski", "PL"},
    {LanguageOption::portuguese, "pt", "Português", "PT"},
    {LanguageOption::romanian, "ro", "Română", "RO"},
    {LanguageOption::serbian, "sr", "Srpski", "RS"},
    {LanguageOption::russian, "ru", "Русский", "RU"},
    {LanguageOption::slovak, "sk", "Slovenčina", "SK"},
    {LanguageOption::albanian, "sq", "Shqip", "AL"},
    {LanguageOption::swedish, "sv", "Svenska", "SE"},
    {LanguageOption::thai, "th", "ไทย", "TH"},
    {LanguageOption::turkish, "tr", "Türkçe", "TR"},
    {LanguageOption::ukrainian, "uk", "Українська", "UA"},
    {LanguageOption::chinese, "zh", "中文", "CN"},
};

const Entry &entry(LanguageOption option) { return kEntries[static_cast<int>(option)]; }

} // namespace

namespace language_option {

const QList<LanguageOption> &all()
{
    // Built once, on the first call; later calls return the same list.
    static const QList<LanguageOption> options = [] {
        QList<LanguageOption> list;
        for (const Entry &e : kEntries)
            list.append(e.option);
        return list;
    }();
    return options;
}

QString code(LanguageOption option) { return QString::fromLatin1(entry(option).code); }
QString nativeName(LanguageOption option) { return QString::fromUtf8(entry(option).nativeName); }
QString flag(LanguageOption option) { return countryFlag(QString::fromLatin1(entry(option).region)); }

bool isRightToLeft(LanguageOption option)
{
    return option == LanguageOption::arabic || option == LanguageOption::hebrew;
}

LanguageOption fromLanguageCode(const QString &code)
{
    // The comparison is case-sensitive: "de" gives german, while "DE" and "de-AT" match no row and
    // end as english.
    for (const Entry &e : kEntries) {
        if (code == QLatin1String(e.code))
            return e.option;
    }
    return LanguageOption::english;
}

} // namespace language_option
