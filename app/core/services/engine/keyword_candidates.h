#pragma once

#include "utils/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Keyword candidates of one application in one country, built from the texts it shows in the
// store: name, subtitle or short description, keyword fields, promotional text, description and
// genres, plus the keywords it already tracks. Pure text processing.
class KeywordCandidates {
public:
    // An ordered set of texts: insertion order is kept, a repeated text is ignored.
    class Set {
    public:
        void add(const QString &text)
        {
            if (!m_seen.contains(text)) {
                m_seen.insert(text);
                m_items.append(text);
            }
        }
        bool contains(const QString &text) const { return m_seen.contains(text); }
        const QStringList &items() const { return m_items; }

    private:
        QStringList m_items;
        QSet<QString> m_seen;
    };

    struct Input {
        std::optional<QStringList> trackedKeywords;
        QString appName;
        std::optional<QString> keywordField;
        QString country;
        std::optional<Json> extraAsoFields; // "asoSubtitle", "asoKeywords"
        std::optional<Json> regionMetadata; // the region-metadata map of the country
        bool googlePlay = false;
        std::optional<QString> promotionalText;
        std::optional<QString> subtitle;
    };

    static QStringList extract(const Input &input);

    static QStringList extractWords(const QString &text);
    static QStringList candidatesFromText(const QString &text, const QString &excludeText, bool unigrams = true);
    static void emitPhrase(const QStringList &run, Set &set, bool unigrams);
    static void addOrderedPairs(Set &set, const QStringList &words);
    static void addBigramCombinations(Set &set, const QStringList &first, const QStringList &second);
    static QString removeDiacritics(const QString &text);
    static void addWithAscii(Set &set, const QString &text);
    static QString pluralize(const QString &word);
    static QString singularize(const QString &word);
    static bool isStopWord(const QString &word);
};
