/*
 * Cuts the search and the application's texts into words by the same rule, then matches them by
 * prefix.
 */
#include "fixture_search.h"

#include <algorithm>

namespace standin_stores {

QStringList wordsOf(const QString &text)
{
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word.toCaseFolded();
            word.clear();
        }
    }
    if (!word.isEmpty()) {
        words << word.toCaseFolded();
    }
    return words;
}

bool searchFinds(const QString &search, const QStringList &texts)
{
    const QStringList wanted = wordsOf(search);
    // Without this, an empty search would pass the loop below and find everything.
    if (wanted.isEmpty()) {
        return false;
    }
    QStringList words;
    for (const QString &text : texts) {
        words << wordsOf(text);
    }
    for (const QString &part : wanted) {
        // "not exa" finds "com.example.Notes"; "otes" does not, as it begins no word.
        const bool found = std::any_of(words.cbegin(), words.cend(), [&part](const QString &w) { return w.startsWith(part); });
        if (!found) {
            return false;
        }
    }
    return true;
}

} // namespace standin_stores
