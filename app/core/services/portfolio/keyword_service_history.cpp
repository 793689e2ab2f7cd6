// The rank history operations of KeywordService: one keyword's history with its metrics, the
// daily top-10 and top-50 counts, the reload of an application's snapshots and the export rows.
#include "services/portfolio/keyword_service.h"

#include "services/server_communication/keyword_metrics_snapshot_server_service.h"
#include "services/server_communication/keyword_ranks_snapshot_server_service.h"
#include "utils/app_run.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Gives the calendar date of an instant in the local time zone. The rank history uses it once, to
// fix today as the last day of its window.
QDate localDateOf(const Timestamp &time)
{
    const Timestamp::Parts parts = time.toLocal().parts();
    return QDate(parts.year, parts.month, parts.day);
}

// The way back from a calendar day to the Timestamp a DailyRankSummary carries. When the parts
// give no valid time, a default Timestamp stands in.
Timestamp localMidnightOf(const QDate &date)
{
    return Timestamp::fromParts(date.year(), date.month(), date.day()).value_or(Timestamp());
}

// The local calendar day of many instants. Asking the time zone is the costly part, and the
// zone's offset only changes on a quarter hour, so it is asked once per quarter hour seen.
class LocalDays {
public:
    // Turns an instant into a day number in local wall time, then into a date. With an offset of
    // 3600 seconds, 23:30 UTC becomes 00:30 and falls on the next day.
    QDate dayOf(const Timestamp &time)
    {
        constexpr std::int64_t kQuarter = std::int64_t(15) * 60 * 1000 * 1000;
        const std::int64_t micros = time.microsSinceEpoch();
        // Division in C++ rounds toward zero, so times before 1970 need their own branch to round
        // down. For -1 microsecond it gives -((1 - 1) / kQuarter) - 1 = -1, not 0, which keeps
        // quarter 0 free of negative times.
        const std::int64_t quarter = micros >= 0 ? micros / kQuarter : -((-micros - 1) / kQuarter) - 1;
        auto found = m_offsets.constFind(quarter);
        // The offset found for the first instant seen in a quarter hour then serves every other
        // instant in it.
        if (found == m_offsets.constEnd()) found = m_offsets.insert(quarter, Timestamp::localOffsetSeconds(micros));
        const std::int64_t wall = micros + std::int64_t(*found) * 1000 * 1000;
        constexpr std::int64_t kDay = std::int64_t(86400) * 1000 * 1000;
        // The same rounding down as for the quarter, so a wall time just before 1970 lands on 31
        // December 1969.
        const std::int64_t days = wall >= 0 ? wall / kDay : -((-wall - 1) / kDay) - 1;
        return QDate(1970, 1, 1).addDays(days);
    }

private:
    // Quarter-hour number since the epoch to the zone's offset in seconds.
    QHash<std::int64_t, int> m_offsets;
};

} // namespace

QCoro::Task<QList<KeywordRanksSnapshot>> KeywordService::fetchHistory(QString applicationId, QString keyword,
                                                                      QString country)
{
    // The service can be destroyed while the coroutine is suspended, so members may be touched
    // again only after this pointer is checked. The endpoint is copied as a shared pointer to keep
    // it alive during the request.
    QPointer<KeywordService> self(this);
    auto snapshotsEndpoint = m_endpoints.snapshots;
    KeywordRanksSnapshotServerService::GetAllOptions options;
    options.country = country;
    options.keyword = keyword;
    auto request = snapshotsEndpoint->getAll(applicationId, options);
    const QList<KeywordRanksSnapshot> received = co_await std::move(request);
    if (!self) co_return QList<KeywordRanksSnapshot>{};
    // Stored before the metrics are requested, so the ranks are held even if that second request
    // fails. Fetching the same history again replaces entries by key and adds no duplicates.
    for (const KeywordRanksSnapshot &snapshot : received) putSnapshot(snapshotKey(snapshot), snapshot);

    QList<KeywordMetricsSnapshot> metrics;
    try {
        auto metricsEndpoint = m_endpoints.metrics;
        auto metricsRequest = metricsEndpoint->getAll(country, keyword, _platformOf(applicationId));
        metrics = co_await std::move(metricsRequest);
        // findLatestMetricAt stops at the first later entry, so it needs the metrics in ascending
        // time order.
        std::stable_sort(metrics.begin(), metrics.end(),
                         [](const KeywordMetricsSnapshot &a, const KeywordMetricsSnapshot &b) {
                             return a.checkedAt() < b.checkedAt();
                         });
    } catch (...) {
        // Metrics only enrich the history. Without them the snapshots keep their own values,
        // whereas a failure of the snapshot request above is passed on to the caller.
        metrics.clear();
    }
    // Placed after the try block so that it covers both a finished and a failed metrics request.
    if (!self) co_return QList<KeywordRanksSnapshot>{};

    if (!metrics.isEmpty()) {
        for (const KeywordRanksSnapshot &snapshot : received) {
            const auto metric = findLatestMetricAt(metrics, snapshot.checkedAt());
            if (!metric) continue;
            KeywordRanksSnapshot::Fields merged = snapshot.fields();
            // Popularity and difficulty are taken even from a later metric. With metrics from days
            // 10 and 20, a check on day 5 gets both values of day 10 but keeps its own positions,
            // while a check on day 15 gets the positions of day 10 too.
            merged.popularity = metric->popularity();
            merged.difficulty = metric->difficulty();
            // Positions measured after the check are not the check's: a check older than every
            // metrics snapshot keeps its own, so the chart draws no competitor history that
            // was never seen.
            if (!(metric->checkedAt() > snapshot.checkedAt())) merged.competitorPositions = metric->competitorPositions();
            // The key comes from the unmerged snapshot, so this overwrites the entry stored above.
            putSnapshot(snapshotKey(snapshot), KeywordRanksSnapshot(merged));
        }
    }
    // Read back from the store, so held snapshots of the pair that were not in this answer are
    // included as well.
    co_return getHistory(applicationId, keyword, country);
}

// For metrics at times 10 and 20, time 15 gives 10, time 20 gives 20 and time 5 falls back to 10.
// Of several metrics with the same time, the last in the list wins.
std::optional<KeywordMetricsSnapshot> KeywordService::findLatestMetricAt(const QList<KeywordMetricsSnapshot> &sorted,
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

// Reads pages until one reaches back before the window, fills a table of days by keywords, then
// sweeps it day by day. Both the early stop and the carried ranks rely on the backend sending
// snapshots newest first.
QCoro::Task<QList<DailyRankSummary>> KeywordService::fetchApplicationRankHistory(QString applicationId,
                                                                                 QString country, int days)
{
    // Days are calendar days of the local zone, so a day with a clock change is still one day.
    const QDate today = localDateOf(Timestamp::now());
    // Today is part of the window: 7 days ending on the 10th start on the 4th.
    const QDate firstDay = today.addDays(-(qint64(days) - 1));

    // Each keyword of the country gets a number; a day's ranks are one row of a table by it.
    QHash<QString, int> keywordNumbers;
    for (const KeywordRank &rank : getAllForApplication(applicationId)) {
        if (rank.country() == country && !keywordNumbers.contains(rank.keyword()))
            keywordNumbers.insert(rank.keyword(), int(keywordNumbers.size()));
    }
    // Only keywords with a held rank in this country are counted, so without one no request is
    // made.
    if (keywordNumbers.isEmpty()) co_return QList<DailyRankSummary>{};
    const std::size_t keywordCount = std::size_t(keywordNumbers.size());
    const std::size_t dayCount = std::size_t(std::max<qint64>(0, firstDay.daysTo(today) + 1));
    // Marks "no check", which must stay distinct from ranks below 1, since those are real checks
    // in which the application was not ranked.
    constexpr int kNone = std::numeric_limits<int>::min();
    // The rank of the newest check before the window, and each day's best rank (the first
    // check read counts until a ranked one comes).
    std::vector<int> carried(keywordCount, kNone);
    // One flat block, a row per day: day d and keyword k sit at d * keywordCount + k.
    std::vector<int> dayRanks(dayCount * keywordCount, kNone);
    bool anyInWindow = false;

    QPointer<KeywordService> self(this);
    auto endpoint = m_endpoints.snapshots;
    // Copied once, so that offsets and the test for a short page agree even if the field changes
    // during a wait.
    const int pageSize = historyPageSize;
    LocalDays localDays;
    for (int offset = 0;; offset += pageSize) {
        KeywordRanksSnapshotServerService::GetAllOptions options;
        options.country = country;
        options.limit = pageSize;
        options.offset = offset;
        auto request = endpoint->getAll(applicationId, options);
        const QList<KeywordRanksSnapshot> page = co_await std::move(request);
        if (!self) co_return QList<DailyRankSummary>{};
        bool passedWindowStart = false;
        // At least 1, because the loop takes a remainder by it.
        const std::size_t slice = std::size_t(std::max(1, historySliceSize));
        std::size_t read = 0;
        for (const KeywordRanksSnapshot &snapshot : page) {
            // A long history is read in slices, so the event loop is never held for long.
            if (read > 0 && read % slice == 0) {
                auto turn = app_run::nextTurn();
                co_await std::move(turn);
                if (!self) co_return QList<DailyRankSummary>{};
            }
            ++read;
            const auto number = keywordNumbers.constFind(snapshot.keyword());
            if (number == keywordNumbers.constEnd()) continue;
            const std::size_t keyword = std::size_t(*number);
            const QDate day = localDays.dayOf(snapshot.checkedAt());
            if (day < firstDay) {
                // Only the first value seen is kept, which is the newest one given the page order.
                if (carried[keyword] == kNone) carried[keyword] = snapshot.rank();
                // The rest of this page is still read, as it can hold carried ranks of other
                // keywords, but no further page is requested.
                passedWindowStart = true;
                continue;
            }
            anyInWindow = true;
            // A check dated after today counts for no day.
            if (day > today) continue;
            int &held = dayRanks[std::size_t(firstDay.daysTo(day)) * keywordCount + keyword];
            // Best of the day: 12 then 8 gives 8, 0 then 12 gives 12, and 8 then 0 stays 8.
            if (held == kNone) {
                held = snapshot.rank();
            } else if (snapshot.rank() >= 1 && (held <= 0 || snapshot.rank() < held)) {
                held = snapshot.rank();
            }
        }
        // A short page is the last one. If the total is an exact multiple of the page size, one
        // more, empty page is read to find the end.
        if (passedWindowStart || qsizetype(page.size()) < pageSize) break;
        auto turn = app_run::nextTurn();
        co_await std::move(turn);
        if (!self) co_return QList<DailyRankSummary>{};
    }
    if (!anyInWindow) co_return QList<DailyRankSummary>{};

    // Each day's counts follow from the day before by the ranks that changed that day.
    QList<DailyRankSummary> summaries;
    // The last known rank of each keyword. A day without a check leaves it unchanged, so the
    // keyword goes on counting with it.
    std::vector<int> running = carried;
    std::size_t known = 0;
    int top10 = 0;
    int top50 = 0;
    // Adds or takes away one rank: 7 counts in both totals, 30 only in the top 50, and 0 or kNone
    // in neither.
    auto count = [&](int rank, int step) {
        if (rank >= 1 && rank <= 10) top10 += step;
        if (rank >= 1 && rank <= 50) top50 += step;
    };
    for (int rank : running) {
        if (rank == kNone) continue;
        ++known;
        count(rank, 1);
    }
    for (std::size_t d = 0; d < dayCount; ++d) {
        const int *ranks = dayRanks.data() + d * keywordCount;
        for (std::size_t k = 0; k < keywordCount; ++k) {
            if (ranks[k] == kNone) continue;
            // The old rank is taken out before the new one goes in. A move from 12 to 8 raises
            // top10 by one and leaves top50 as it was.
            if (running[k] == kNone) ++known;
            else count(running[k], -1);
            running[k] = ranks[k];
            count(ranks[k], 1);
        }
        // Days before the first known rank get no summary. From then on each day gets one, even
        // without checks.
        if (known == 0) continue;
        DailyRankSummary::Fields fields;
        fields.date = localMidnightOf(firstDay.addDays(qint64(d)));
        fields.top10Count = top10;
        fields.top50Count = top50;
        summaries << DailyRankSummary(fields);
    }
    co_return summaries;
}

// The held snapshots are dropped before the first request, so during the load, or after a failed
// page, only what has been read so far is there.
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
        const QList<KeywordRanksSnapshot> page = co_await std::move(request);
        if (!self) co_return;
        for (const KeywordRanksSnapshot &snapshot : page) {
            const QString base = snapshotKey(snapshot);
            QString key = base;
            // Unlike fetchHistory, snapshots that share a key are all kept: the second goes under
            // base:1, the third under base:2.
            for (int n = 1; m_snapshots.contains(key); ++n) key = base + QLatin1Char(':') + QString::number(n);
            putSnapshot(key, snapshot);
        }
        if (qsizetype(page.size()) < pageSize) break;
    }
}

// Works on held data only, so the rows reach back no further than the snapshots loaded before the
// call.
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
        // A zero in the snapshot counts as not measured and gives way to the held rank's value: 0
        // with a held 42 exports 42. Relevance is read from the held rank alone.
        fields.popularity = snapshot->popularity() != 0 ? snapshot->popularity() : (hasHeld ? held->popularity() : 0);
        fields.difficulty = snapshot->difficulty() != 0 ? snapshot->difficulty() : (hasHeld ? held->difficulty() : 0);
        fields.relevance = hasHeld ? held->relevance() : 0;
        rows << DailyRankRow(fields);
    }
    // Stable, so rows equal in keyword, country and time keep the order of the index.
    std::stable_sort(rows.begin(), rows.end(), [](const DailyRankRow &a, const DailyRankRow &b) {
        if (a.keyword() != b.keyword()) return a.keyword() < b.keyword();
        if (a.country() != b.country()) return a.country() < b.country();
        return a.date() < b.date();
    });
    return rows;
}
