// The rank history operations of KeywordService: one keyword's history with its metrics, the
// daily top-10 and top-50 counts, the reload of an application's snapshots and the export rows.
#include "services/portfolio/keyword_service.h"

#include "services/server_communication/keyword_metrics_snapshot_server_service.h"
#include "services/server_communication/keyword_ranks_snapshot_server_service.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <map>

namespace {

QDate localDateOf(const Timestamp &time)
{
    const Timestamp::Parts parts = time.toLocal().parts();
    return QDate(parts.year, parts.month, parts.day);
}

Timestamp localMidnightOf(const QDate &date)
{
    return Timestamp::fromParts(date.year(), date.month(), date.day()).value_or(Timestamp());
}

} // namespace

QCoro::Task<QList<KeywordRanksSnapshot>> KeywordService::fetchHistory(QString applicationId, QString keyword,
                                                                      QString country)
{
    QPointer<KeywordService> self(this);
    auto snapshotsEndpoint = m_endpoints.snapshots;
    KeywordRanksSnapshotServerService::GetAllOptions options;
    options.country = country;
    options.keyword = keyword;
    auto request = snapshotsEndpoint->getAll(applicationId, options);
    const auto maps = co_await std::move(request);
    if (!self) co_return QList<KeywordRanksSnapshot>{};
    QList<KeywordRanksSnapshot> received;
    received.reserve(qsizetype(maps.size()));
    for (const Json &map : maps) received << KeywordRanksSnapshot::fromMap(map);
    for (const KeywordRanksSnapshot &snapshot : received) putSnapshot(snapshotKey(snapshot), snapshot);

    QList<KeywordMetricsSnapshot> metrics;
    try {
        auto metricsEndpoint = m_endpoints.metrics;
        auto metricsRequest = metricsEndpoint->getAll(country, keyword, _platformOf(applicationId));
        const auto metricMaps = co_await std::move(metricsRequest);
        for (const Json &map : metricMaps) metrics << KeywordMetricsSnapshot::fromMap(map);
        std::stable_sort(metrics.begin(), metrics.end(),
                         [](const KeywordMetricsSnapshot &a, const KeywordMetricsSnapshot &b) {
                             return a.checkedAt() < b.checkedAt();
                         });
    } catch (...) {
        metrics.clear();
    }
    if (!self) co_return QList<KeywordRanksSnapshot>{};

    if (!metrics.isEmpty()) {
        for (const KeywordRanksSnapshot &snapshot : received) {
            const auto metric = _findLatestMetricAt(metrics, snapshot.checkedAt());
            if (!metric) continue;
            KeywordRanksSnapshot::Fields merged = snapshot.fields();
            merged.popularity = metric->popularity();
            merged.difficulty = metric->difficulty();
            merged.competitorPositions = metric->competitorPositions();
            putSnapshot(snapshotKey(snapshot), KeywordRanksSnapshot(merged));
        }
    }
    co_return getHistory(applicationId, keyword, country);
}

std::optional<KeywordMetricsSnapshot> KeywordService::_findLatestMetricAt(const QList<KeywordMetricsSnapshot> &sorted,
                                                                          const Timestamp &time)
{
    if (sorted.isEmpty()) return std::nullopt;
    const KeywordMetricsSnapshot *latest = nullptr;
    for (const KeywordMetricsSnapshot &metric : sorted) {
        if (metric.checkedAt() > time) break;
        latest = &metric;
    }
    return latest ? *latest : sorted.first();
}

QCoro::Task<QList<DailyRankSummary>> KeywordService::fetchApplicationRankHistory(QString applicationId,
                                                                                 QString country, int days)
{
    // Days are calendar days of the local zone, so a day with a clock change is still one day.
    const QDate today = localDateOf(Timestamp::now());
    const QDate firstDay = today.addDays(-(qint64(days) - 1));

    QSet<QString> keywords;
    for (const KeywordRank &rank : getAllForApplication(applicationId)) {
        if (rank.country() == country) keywords.insert(rank.keyword());
    }
    if (keywords.isEmpty()) co_return QList<DailyRankSummary>{};

    QHash<QString, int> carried;
    std::map<QDate, QHash<QString, int>> dayMaps;
    QPointer<KeywordService> self(this);
    auto endpoint = m_endpoints.snapshots;
    const int pageSize = historyPageSize;
    for (int offset = 0;; offset += pageSize) {
        KeywordRanksSnapshotServerService::GetAllOptions options;
        options.country = country;
        options.limit = pageSize;
        options.offset = offset;
        auto request = endpoint->getAll(applicationId, options);
        const auto page = co_await std::move(request);
        if (!self) co_return QList<DailyRankSummary>{};
        bool passedWindowStart = false;
        for (const Json &map : page) {
            const KeywordRanksSnapshot snapshot = KeywordRanksSnapshot::fromMap(map);
            if (!keywords.contains(snapshot.keyword())) continue;
            const QDate day = localDateOf(snapshot.checkedAt());
            if (day < firstDay) {
                if (!carried.contains(snapshot.keyword())) carried.insert(snapshot.keyword(), snapshot.rank());
                passedWindowStart = true;
                continue;
            }
            QHash<QString, int> &values = dayMaps[day];
            auto held = values.find(snapshot.keyword());
            if (held == values.end()) {
                values.insert(snapshot.keyword(), snapshot.rank());
            } else if (snapshot.rank() >= 1 && (*held <= 0 || snapshot.rank() < *held)) {
                *held = snapshot.rank();
            }
        }
        if (passedWindowStart || qsizetype(page.size()) < pageSize) break;
    }
    if (dayMaps.empty()) co_return QList<DailyRankSummary>{};

    QList<DailyRankSummary> summaries;
    QHash<QString, int> running = carried;
    for (QDate day = firstDay; day <= today; day = day.addDays(1)) {
        if (auto found = dayMaps.find(day); found != dayMaps.end()) {
            for (auto it = found->second.cbegin(); it != found->second.cend(); ++it) running.insert(it.key(), it.value());
        }
        if (running.isEmpty()) continue;
        DailyRankSummary::Fields fields;
        fields.date = localMidnightOf(day);
        for (int rank : std::as_const(running)) {
            if (rank >= 1 && rank <= 10) ++fields.top10Count;
            if (rank >= 1 && rank <= 50) ++fields.top50Count;
        }
        summaries << DailyRankSummary(fields);
    }
    co_return summaries;
}

QCoro::Task<void> KeywordService::loadSnapshotsForApplication(QString applicationId)
{
    eraseSnapshotsOfApplication(applicationId);
    QPointer<KeywordService> self(this);
    auto endpoint = m_endpoints.snapshots;
    const int pageSize = snapshotPageSize;
    for (int offset = 0;; offset += pageSize) {
        KeywordRanksSnapshotServerService::GetAllOptions options;
        options.limit = pageSize;
        options.offset = offset;
        auto request = endpoint->getAll(applicationId, options);
        const auto page = co_await std::move(request);
        if (!self) co_return;
        for (const Json &map : page) {
            const KeywordRanksSnapshot snapshot = KeywordRanksSnapshot::fromMap(map);
            const QString base = snapshotKey(snapshot);
            QString key = base;
            for (int n = 1; m_snapshots.contains(key); ++n) key = base + QLatin1Char(':') + QString::number(n);
            putSnapshot(key, snapshot);
        }
        if (qsizetype(page.size()) < pageSize) break;
    }
}

QList<DailyRankRow> KeywordService::buildDailyHistory(const QString &applicationId) const
{
    QList<DailyRankRow> rows;
    auto keys = m_snapshotKeysByApplication.find(applicationId);
    if (keys == m_snapshotKeysByApplication.end()) return rows;

    QHash<QString, KeywordRank> heldRanks;
    for (const KeywordRank &rank : getAllForApplication(applicationId)) {
        heldRanks.insert(rank.keyword() + QLatin1Char(':') + rank.country(), rank);
    }

    rows.reserve(qsizetype(keys->second.size()));
    for (const QString &key : keys->second) {
        const KeywordRanksSnapshot *snapshot = m_snapshots.find(key);
        if (!snapshot) continue;
        const auto held = heldRanks.constFind(snapshot->keyword() + QLatin1Char(':') + snapshot->country());
        const bool hasHeld = held != heldRanks.constEnd();
        DailyRankRow::Fields fields;
        fields.keyword = snapshot->keyword();
        fields.country = snapshot->country();
        fields.date = snapshot->checkedAt();
        fields.rank = snapshot->rank();
        fields.popularity = snapshot->popularity() != 0 ? snapshot->popularity() : (hasHeld ? held->popularity() : 0);
        fields.difficulty = snapshot->difficulty() != 0 ? snapshot->difficulty() : (hasHeld ? held->difficulty() : 0);
        fields.relevance = hasHeld ? held->relevance() : 0;
        rows << DailyRankRow(fields);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const DailyRankRow &a, const DailyRankRow &b) {
        if (a.keyword() != b.keyword()) return a.keyword() < b.keyword();
        if (a.country() != b.country()) return a.country() < b.country();
        return a.date() < b.date();
    });
    return rows;
}
