#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Store-independent arithmetic of keyword popularity and difficulty: which prefixes to probe,
// the score of a match, difficulty from popularity, and the rank among the first 30 results.
class PlayMetrics {
public:
    // Suggestions for one prefix, or nothing when the source failed.
    using SuggestionSource = std::function<QCoro::Task<std::optional<QStringList>>(QString prefix)>;

    static QString normalize(const QString &text);
    // The key of a popularity in the stores' caches: the country in lower case, "|", the
    // normalised term.
    static QString popularityKey(const QString &term, const QString &country);
    static QList<int> probeLengths(int n);
    static int popularityScore(int prefixLength, int position);
    static QCoro::Task<std::optional<int>> computePopularity(QString term, SuggestionSource source);
    static int difficulty(int popularity);
    static int rankOf(const QStringList &ids, const QString &appId);

    static constexpr int kRankWindow = 30;
};
