#pragma once

#include <QString>
#include <QStringList>

// Store country codes ("us", "gb", ...; any case) turned into what the screens show.

// The English name, or the code upper-cased when it is not in the table.
QString countryDisplayName(const QString &code);
// The short badge label ("USA", "UK", ...), or the code upper-cased.
QString countryShortName(const QString &code);
// The emoji flag: the first two characters as regional indicators; empty below two characters.
QString countryFlag(const QString &code);
// The 180 codes of the name table, in its order.
QStringList countryCodes();
