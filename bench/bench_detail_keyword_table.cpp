// The keyword table at 10,000 rows: filter, pins and sort; model reset plus the first paint of a
// 900 x 700 viewport; one refresh result applied end to end (new rows list, table inputs, paint).
#include "routes/application_detail/application_detail_bloc.h"
#include "resources/widgets/tables/keyword_table/keyword_table.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// Values come from the row number, so every run sees the same table. Row 10 gets rank 370 % 230 =
// 140, change 0, popularity 130 % 101 = 29 and difficulty 70. The multipliers scatter the values,
// so the rows do not arrive already sorted by rank.
QList<KeywordRankDisplayRow> makeRows(int n)
{
    QList<KeywordRankDisplayRow> rows;
    rows.reserve(n);
    const QStringList countries{"us", "gb", "de", "fr", "jp"};
    for (int i = 0; i < n; ++i) {
        KeywordRankDisplayRow::Fields f;
        f.keyword = QStringLiteral("keyword %1 editor").arg(i);
        f.country = countries[i % countries.size()];
        f.rank = (i * 37) % 230;
        f.change = (i % 21) - 10;
        f.popularity = (i * 13) % 101;
        f.difficulty = (i * 7) % 101;
        f.relevance = (i * 3) % 101;
        f.competitorCount = i % 9;
        // Neighbouring rows share four of their five competitors: row 0 has 100000 to 100004, row
        // 1 has 100001 to 100005.
        for (int c = 0; c < 5; ++c) f.competitors << CompetitorApp(QStringLiteral("%1").arg(100000 + i + c), QString());
        f.checkedAt = Timestamp::fromMicrosSinceEpoch(1'700'000'000'000'000LL + i * 1'000'000LL);
        rows << KeywordRankDisplayRow(f);
    }
    return rows;
}

// Callers pass a higher generation each time, which marks the rows as new even where the list is
// the same.
KeywordTable::Inputs inputsFor(const QList<KeywordRankDisplayRow> &rows, quint64 generation)
{
    KeywordTable::Inputs in;
    in.rows = rows;
    in.rowsGeneration = generation;
    FilterState::Fields f;
    // Rows with a popularity of 0 to 4 fall outside this range, so the filter has something to
    // remove.
    f.popularity = FilterRange(5, 100);
    in.filterState = FilterState(f);
    // The pins are spread over the table; the last is row 199 * 41 = 8159, so each names an
    // existing keyword.
    for (int i = 0; i < 200; ++i) in.pinnedKeywords.insert(QStringLiteral("keyword %1 editor").arg(i * 41));
    in.multiRegion = true;
    in.showCountryColumn = true;
    in.showRelevanceColumn = true;
    return in;
}

void BM_FilterPinsSort(benchmark::State &state)
{
    const QList<KeywordRankDisplayRow> rows = makeRows(10000);
    KeywordTableState table;
    // Chosen once before the loop, so the time of choosing the column is not measured.
    table.onSort(KeywordSortColumn::rank);
    quint64 generation = 0;
    for (auto _ : state) {
        KeywordTableState::Inputs in = inputsFor(rows, ++generation);
        // Part of the word "editor" in every keyword: each row has to be searched, though the
        // search itself excludes none.
        in.searchQuery = QStringLiteral("edit");
        table.setInputs(std::move(in));
        benchmark::DoNotOptimize(table.visibleCount());
    }
}
BENCHMARK(BM_FilterPinsSort)->Unit(benchmark::kMillisecond);

// Draws the viewport into the image at once, without waiting for the event loop to deliver a paint
// event.
void paint(KeywordTable &table, QImage &image)
{
    QPainter p(&image);
    table.rowsView()->viewport()->render(&p);
}

void BM_ModelResetAndFirstPaint(benchmark::State &state)
{
    const QList<KeywordRankDisplayRow> rows = makeRows(10000);
    KeywordTable table;
    table.resize(900, 700);
    table.show();
    QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
    quint64 generation = 0;
    for (auto _ : state) {
        table.setInputs(inputsFor(rows, ++generation), {});
        paint(table, image);
    }
}
BENCHMARK(BM_ModelResetAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_RefreshResultEndToEnd(benchmark::State &state)
{
    QList<KeywordRankDisplayRow> rows = makeRows(10000);
    KeywordTable table;
    table.resize(900, 700);
    table.show();
    table.sortBy(KeywordSortColumn::rank);
    QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
    quint64 generation = 1;
    table.setInputs(inputsFor(rows, generation), {});
    int i = 0;
    for (auto _ : state) {
        // Steps of 97 share no factor with 10,000, so every row is changed once before any comes
        // round again: row 0, 97, 194 and so on, with step 104 landing on row 88.
        KeywordRankDisplayRow::Fields f = rows[(i * 97) % rows.size()].fields();
        f.rank = (f.rank + 1) % 200;
        ++i;
        // The new list replaces the old one, so each pass starts from the result of the pass
        // before.
        rows = ApplicationDetailBloc::withResult(rows, KeywordRankDisplayRow(f));
        table.setInputs(inputsFor(rows, ++generation), {});
        paint(table, image);
    }
}
BENCHMARK(BM_RefreshResultEndToEnd)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which picks the platform plugin; the
    // widgets then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
