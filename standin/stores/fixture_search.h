#pragma once

#include <QString>
#include <QStringList>

namespace standin_stores {

// The words of a text: its runs of letters and digits, lower-cased ("com.example.Notes" gives
// com, example, notes).
QStringList wordsOf(const QString &text);

// Whether a typed search finds an application described by these texts (its title, developer
// and package or bundle id): every word of the search begins one of their words, in any case.
// A search without words finds nothing.
bool searchFinds(const QString &search, const QStringList &texts);

} // namespace standin_stores
