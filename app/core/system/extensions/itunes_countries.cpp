/*
 * Turns store country codes into names, badge labels and flags from two constant tables. The name
 * table serves twice: countryCodes walks the array itself to keep its order, while the name lookup
 * goes through a hash built from it on first use. Codes are lower-cased before a lookup and an
 * unknown one comes back upper-cased, so callers get something to show for any non-empty code. The
 * flag is computed from the characters alone and needs no table entry.
 */
#include "system/extensions/itunes_countries.h"

#include <QHash>

namespace {

struct CountryEntry {
    // Has to be lower case: the lookups lower-case their argument and the hash compares exactly,
    // so an upper-case entry would not be found.
    const char *code;
    // Read as UTF-8, which the accented letters of "São Tomé and Príncipe" need.
    const char *name;
};

// The order here is the order countryCodes returns. Each code should stand here once: a second
// entry would replace the name in the hash, yet countryCodes would list the code twice.
const CountryEntry kCountryNames[] = {
    {"us", "United States"},
    {"ca", "Canada"},
    {"mx", "Mexico"},
    {"gb", "United Kingdom"},
    {"de", "Germany"},
    {"fr", "France"},
    {"es", "Spain"},
    {"it", "Italy"},
    {"nl", "Netherlands"},
    {"be", "Belgium"},
    {"lu", "Luxembourg"},
    {"at", "Austria"},
    {"ch", "Switzerland"},
    {"ie", "Ireland"},
    {"pt", "Portugal"},
    {"se", "Sweden"},
    {"no", "Norway"},
    {"dk", "Denmark"},
    {"fi", "Finland"},
    {"is", "Iceland"},
    {"fo", "Faroe Islands"},
    {"pl", "Poland"},
    {"cz", "Czech Republic"},
    {"sk", "Slovakia"},
    {"hu", "Hungary"},
    {"ro", "Romania"},
    {"bg", "Bulgaria"},
    {"hr", "Croatia"},
    {"si", "Slovenia"},
    {"rs", "Serbia"},
    {"ba", "Bosnia and Herzegovina"},
    {"me", "Montenegro"},
    {"mk", "North Macedonia"},
    {"al", "Albania"},
    {"xk", "Kosovo"},
    {"ee", "Estonia"},
    {"lv", "Latvia"},
    {"lt", "Lithuania"},
    {"ua", "Ukraine"},
    {"by", "Belarus"},
    {"md", "Moldova"},
    {"ge", "Georgia"},
    {"am", "Armenia"},
    {"az", "Azerbaijan"},
    {"gr", "Greece"},
    {"cy", "Cyprus"},
    {"mt", "Malta"},
    {"tr", "Turkey"},
    {"ru", "Russia"},
    {"il", "Israel"},
    {"ae", "United Arab Emirates"},
    {"sa", "Saudi Arabia"},
    {"kw", "Kuwait"},
    {"qa", "Qatar"},
    {"bh", "Bahrain"},
    {"om", "Oman"},
    {"jo", "Jordan"},
    {"lb", "Lebanon"},
    {"iq", "Iraq"},
    {"ye", "Yemen"},
    {"eg", "Egypt"},
    {"dz", "Algeria"},
    {"tn", "Tunisia"},
    {"ma", "Morocco"},
    {"ly", "Libya"},
    {"cn", "China"},
    {"jp", "Japan"},
    {"kr", "South Korea"},
    {"tw", "Taiwan"},
    {"hk", "Hong Kong"},
    {"mo", "Macau"},
    {"mn", "Mongolia"},
    {"sg", "Singapore"},
    {"my", "Malaysia"},
    {"th", "Thailand"},
    {"id", "Indonesia"},
    {"ph", "Philippines"},
    {"vn", "Vietnam"},
    {"kh", "Cambodia"},
    {"la", "Laos"},
    {"mm", "Myanmar"},
    {"bn", "Brunei"},
    {"tl", "Timor-Leste"},
    {"in", "India"},
    {"pk", "Pakistan"},
    {"bd", "Bangladesh"},
    {"lk", "Sri Lanka"},
    {"np", "Nepal"},
    {"bt", "Bhutan"},
    {"mv", "Maldives"},
    {"kz", "Kazakhstan"},
    {"uz", "Uzbekistan"},
    {"kg", "Kyrgyzstan"},
    {"tj", "Tajikistan"},
    {"tm", "Turkmenistan"},
    {"au", "Australia"},
    {"nz", "New Zealand"},
    {"fj", "Fiji"},
    {"pg", "Papua New Guinea"},
    {"sb", "Solomon Islands"},
    {"pw", "Palau"},
    {"fm", "Micronesia"},
    {"ng", "Nigeria"},
    {"gh", "Ghana"},
    {"sn", "Senegal"},
    {"ci", "Ivory Coast"},
    {"ml", "Mali"},
    {"bf", "Burkina Faso"},
    {"ne", "Niger"},
    {"gm", "Gambia"},
    {"gw", "Guinea-Bissau"},
    {"bj", "Benin"},
    {"cv", "Cape Verde"},
    {"lr", "Liberia"},
    {"sl", "Sierra Leone"},
    {"tg", "Togo"},
    {"mr", "Mauritania"},
    {"ke", "Kenya"},
    {"tz", "Tanzania"},
    {"ug", "Uganda"},
    {"rw", "Rwanda"},
    {"et", "Ethiopia"},
    {"mg", "Madagascar"},
    {"mu", "Mauritius"},
    {"sc", "Seychelles"},
    {"mz", "Mozambique"},
    {"mw", "Malawi"},
    {"dj", "Djibouti"},
    {"bi", "Burundi"},
    {"sd", "Sudan"},
    {"za", "South Africa"},
    {"bw", "Botswana"},
    {"na", "Namibia"},
    {"sz", "Eswatini"},
    {"zw", "Zimbabwe"},
    {"zm", "Zambia"},
    {"cm", "Cameroon"},
    {"cg", "Republic of the Congo"},
    {"cd", "DR Congo"},
    {"ga", "Gabon"},
    {"td", "Chad"},
    {"ao", "Angola"},
    {"st", "São Tomé and Príncipe"},
    {"br", "Brazil"},
    {"ar", "Argentina"},
    {"cl", "Chile"},
    {"co", "Colombia"},
    {"pe", "Peru"},
    {"ve", "Venezuela"},
    {"ec", "Ecuador"},
    {"bo", "Bolivia"},
    {"py", "Paraguay"},
    {"uy", "Uruguay"},
    {"gy", "Guyana"},
    {"sr", "Suriname"},
    {"gt", "Guatemala"},
    {"hn", "Honduras"},
    {"sv", "El Salvador"},
    {"ni", "Nicaragua"},
    {"cr", "Costa Rica"},
    {"pa", "Panama"},
    {"bz", "Belize"},
    {"jm", "Jamaica"},
    {"tt", "Trinidad and Tobago"},
    {"bs", "Bahamas"},
    {"bb", "Barbados"},
    {"do", "Dominican Republic"},
    {"ht", "Haiti"},
    {"dm", "Dominica"},
    {"gd", "Grenada"},
    {"kn", "Saint Kitts and Nevis"},
    {"lc", "Saint Lucia"},
    {"vc", "Saint Vincent and the Grenadines"},
    {"ag", "Antigua and Barbuda"},
    {"ky", "Cayman Islands"},
    {"bm", "Bermuda"},
    {"tc", "Turks and Caicos Islands"},
    {"vg", "British Virgin Islands"},
    {"ai", "Anguilla"},
    {"ms", "Montserrat"},
};

// Holds just the codes whose label differs from the upper-cased code. The others need no entry:
// "fr" is not here and shows as "FR".
const CountryEntry kShortNames[] = {
    {"us", "USA"}, {"gb", "UK"},  {"ae", "UAE"}, {"cd", "DRC"}, {"do", "DOM"},
    {"tt", "T&T"}, {"ba", "BIH"}, {"kn", "SKN"}, {"lc", "SLU"}, {"vc", "SVG"},
    {"ag", "ATG"}, {"tc", "TCI"}, {"vg", "BVI"},
};

// Takes the array by reference so that N is deduced and the loop covers the whole table; a new
// entry needs no count to be updated.
template <std::size_t N>
QHash<QString, QString> toHash(const CountryEntry (&entries)[N])
{
    QHash<QString, QString> hash;
    for (const CountryEntry &e : entries)
        hash.insert(QString::fromLatin1(e.code), QString::fromUtf8(e.name));
    return hash;
}

// The hash is built on the first call, and C++ runs that initialisation once even when threads
// race for it. The returned reference stays valid until static objects are destroyed at exit.
const QHash<QString, QString> &countryNames()
{
    static const QHash<QString, QString> names = toHash(kCountryNames);
    return names;
}

// Kept apart from the names, since the same code has a different text in each table.
const QHash<QString, QString> &shortNames()
{
    static const QHash<QString, QString> names = toHash(kShortNames);
    return names;
}

} // namespace

QStringList countryCodes()
{
    // Read from the array, because the keys of a QHash come in no dependable order.
    QStringList codes;
    for (const CountryEntry &e : kCountryNames)
        codes.append(QString::fromLatin1(e.code));
    return codes;
}

// "GB" is looked up as "gb" and gives "United Kingdom"; "zz" is in no entry and gives "ZZ"; an
// empty code stays empty.
QString countryDisplayName(const QString &code)
{
    return countryNames().value(code.toLower(), code.toUpper());
}

// "us" gives "USA". The fallback is the code and not the long name, which keeps the label short.
QString countryShortName(const QString &code)
{
    return shortNames().value(code.toLower(), code.toUpper());
}

QString countryFlag(const QString &code)
{
    const QString upper = code.toUpper();
    // Guards the two at() calls below, which require the index to exist. Anything after the second
    // character is ignored.
    if (upper.size() < 2)
        return QString();
    // The offset moves "A" (65) to 127462, U+1F1E6, the first regional indicator. "gb" becomes
    // "GB", 71 and 66, and so 127468 and 127463, which fonts with flags draw as one. Upper-casing
    // comes first because the offset fits "A" to "Z" only.
    const char32_t flag[2] = {char32_t(upper.at(0).unicode()) + 127397, char32_t(upper.at(1).unicode()) + 127397};
    // Both code points lie above U+FFFF, so each takes a surrogate pair and the flag is four
    // QChars long.
    return QString::fromUcs4(flag, 2);
}
