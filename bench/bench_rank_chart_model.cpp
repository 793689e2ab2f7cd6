// Building the rank chart model from 5,000 snapshots with five chosen competitors over 365 days.
#include "resources/widgets/dialogs/rank_chart_model.h"

#include <benchmark/benchmark.h>

namespace {

// The series is a pure function of `now`: ranks cycle through 1 to 150 with a 0 at each ninth
// snapshot, and competitor positions stay within 1 to 180.
QList<KeywordRanksSnapshot> history(const Timestamp &now)
{
    QList<KeywordRanksSnapshot> out;
    out.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        KeywordRanksSnapshot::Fields f;
        f.applicationId = QStringLiteral("app-1");
        f.keyword = QStringLiteral("notes");
        f.country = QStringLiteral("us");
        // For example, i = 9 gives 0, i = 10 gives 11 and i = 150 wraps to 1.
        f.rank = i % 9 == 0 ? 0 : 1 + i % 150;
        // Spread over the last 400 days, several checks a day, oldest first.
        f.checkedAt = now.minus(std::chrono::minutes(400LL * 24 * 60 * (5000 - i) / 5000));
        for (int c = 0; c < 8; ++c) {
            f.competitorPositions.insert(QStringLiteral("competitor-%1").arg(c), 1 + (i + c * 7) % 180);
        }
        out.append(KeywordRanksSnapshot(f));
    }
    return out;
}

void BM_RankChartModel(benchmark::State &state)
{
    const Timestamp now = Timestamp::now();
    const QList<KeywordRanksSnapshot> snapshots = history(now);
    QList<AppVersion> versions;
    for (int v = 0; v < 12; ++v) {
        AppVersion::Fields f;
        f.versionString = QStringLiteral("1.%1").arg(v);
        // Version 1.0 is released at `now` and 1.11 330 days earlier, so all twelve fall within
        // the 365 days.
        f.releasedAt = now.minus(std::chrono::hours(24 * 30 * v));
        versions.append(AppVersion(f));
    }
    const QStringList selection = {QStringLiteral("competitor-0"), QStringLiteral("competitor-1"),
                                   QStringLiteral("competitor-2"), QStringLiteral("competitor-3"),
                                   QStringLiteral("competitor-4")};
    const auto month = [](int m) { return QString::number(m); };
    for (auto _ : state) {
        const RankChartModel model =
            RankChartModel::build(snapshots, versions, 365, selection, now, 0xFF007AFF, month);
        benchmark::DoNotOptimize(model.entries.size());
    }
}

} // namespace

BENCHMARK(BM_RankChartModel)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
