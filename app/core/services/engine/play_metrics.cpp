/*
 * Scores a search term by how short a prefix already brings it up among the suggestions, and
 * derives a difficulty from that score. computePopularity asks the source for ever longer prefixes
 * and stops at the first exact match after normalizing. rankOf stands apart and looks up a 1-based
 * place in a list of ids.
 */
#include "services/engine/play_metrics.h"

#include <algorithm>

QString PlayMetrics::normalize(const QString &text) { return text.trimmed().toLower(); }

QList<int> PlayMetrics::probeLengths(int n)
{
    QList<int> lengths;
    if (n < 1) {
        return lengths;
    }
    // A term of 5 gives 2, 4, 5; the full length comes last and is not repeated.
    for (int length : {2, 4, 6, 8, 11}) {
        if (length < n) {
            lengths.append(length);
        }
    }
    lengths.append(n);
    return lengths;
}

QString PlayMetrics::popularityKey(const QString &term, const QString &country)
{
    return country.toLower() + QLatin1Char('|') + normalize(term);
}

int PlayMetrics::popularityScore(int prefixLength, int position)
{
    // Prefix length 4 and position 2 give 114 - 28 - 6 = 80.
    return std::clamp(114 - 7 * prefixLength - 3 * position, 5, 100);
}

QCoro::Task<std::optional<int>> PlayMetrics::computePopularity(QString term, SuggestionSource source)
{
    const QString t = normalize(term);
    // Cutting by code points keeps a prefix from splitting a surrogate pair.
    const QList<uint> codePoints = t.toUcs4();
    const int n = int(codePoints.size());
    const QList<int> lengths = probeLengths(n);
    if (lengths.isEmpty()) {
        co_return std::nullopt;
    }
    for (int length : lengths) {
        const QString prefix = QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), length);
        auto probe = source(prefix);
        const std::optional<QStringList> hints = co_await std::move(probe);
        // A probe without a result leaves the term unscored instead of giving it the lowest score.
        if (!hints) {
            co_return std::nullopt;
        }
        for (qsizetype position = 0; position < hints->size(); ++position) {
            if (normalize(hints->at(position)) == t) {
                co_return popularityScore(length, int(position));
            }
        }
    }
    co_return 5;
}

int PlayMetrics::difficulty(int popularity)
{
    // round(0.9 * p) with halves away from zero, in integers.
    const int tenths = 9 * popularity;
    // 55 gives 495 tenths and rounds to 50; division truncates toward zero, so negatives are
    // mirrored.
    const int rounded = tenths >= 0 ? (tenths + 5) / 10 : -((-tenths + 5) / 10);
    return std::clamp(rounded, 0, 95);
}

int PlayMetrics::rankOf(const QStringList &ids, const QString &appId)
{
    if (appId.isEmpty()) {
        return 0;
    }
    const qsizetype limit = std::min<qsizetype>(ids.size(), kRankWindow);
    for (qsizetype i = 0; i < limit; ++i) {
        if (ids[i] == appId) {
            return int(i) + 1;
        }
    }
    return 0;
}
