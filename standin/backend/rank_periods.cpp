/*
 * Compares a rank row with older checks of the same application, keyword and country, and writes
 * the differences into the row. One pass over the snapshots finds the reference check for each
 * period; a second loop turns those into change, new-entry and dropped fields. The snapshots may
 * come in any order of time, but their order decides between checks made in the same second.
 */
#include "backend/rank_periods.h"

#include <QDateTime>
#include <QString>

#include <limits>
#include <optional>

namespace standin {

namespace {

QString text(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A missing or non-numeric field gives 0, which the rank comparison below treats as unranked;
// fractions are cut off.
qint64 integer(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number()) return 0;
    return it->is_number_float() ? qint64(it->get<double>()) : it->get<qint64>();
}

// The field's text form, for ids that may come as numbers or texts.
QString idText(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer()) return QString::number(it->get<qint64>());
    return {};
}

} // namespace

void applyRankPeriods(Json &rank, const std::vector<Json> &snapshots, qint64 nowSecs, int unranked)
{
    const QString application = idText(rank, "application_id");
    const QString keyword = text(rank, "keyword").toLower();
    const QString country = text(rank, "country").toLower();
    const qint64 current = integer(rank, "rank");

    struct Period {
        const char *suffix;
        qint64 days;
        std::optional<std::pair<qint64, qint64>> before; // (check time, rank) of the newest old enough check
    };
    // The suffix becomes part of the field names, so "7d" leads to "change7d".
    Period periods[] = {{"24h", 1, {}}, {"7d", 7, {}}, {"28d", 28, {}}};
    for (const Json &snapshot : snapshots) {
        if (idText(snapshot, "application_id") != application || text(snapshot, "keyword").toLower() != keyword
            || text(snapshot, "country").toLower() != country)
            continue;
        const QDateTime checked = QDateTime::fromString(text(snapshot, "checked_at"), Qt::ISODateWithMs);
        // A check without a readable time cannot be placed in a period and is left out.
        if (!checked.isValid()) continue;
        const qint64 at = checked.toSecsSinceEpoch();
        for (Period &period : periods) {
            // A check exactly 24 hours old still counts for "24h". One check can serve several
            // periods: one from 30 days ago qualifies for all three until a newer match replaces
            // it.
            if (at > nowSecs - period.days * 24 * 3600) continue;
            // Among checks at the same time the one stored last counts.
            if (!period.before || at >= period.before->first) period.before = {{at, integer(snapshot, "rank")}};
        }
    }
    for (const Period &period : periods) {
        qint64 change = 0;
        bool newEntry = false;
        bool dropped = false;
        if (period.before) {
            const qint64 before = period.before->second;
            // Positive means the application moved up: from 12 to 5 gives 7. With unranked 201,
            // coming in at 40 gives 161 and a new entry, falling out from 40 gives -161 and
            // dropped, and unranked both times gives 0.
            change = (before >= 1 ? before : unranked) - (current >= 1 ? current : unranked);
            newEntry = before < 1 && current >= 1;
            dropped = before >= 1 && current < 1;
        }
        // Written even without a reference check, so that figures from an earlier refresh do not
        // stay in the row.
        rank[std::string("change") + period.suffix] = change;
        rank[std::string("is_new_entry") + period.suffix] = newEntry;
        rank[std::string("is_dropped") + period.suffix] = dropped;
    }
}

} // namespace standin
