// Loading placeholders, worker cards and version check rows, in the states they go through.

#include "screen_registry.h"

#include "resources/widgets/pieces/skeletons.h"
#include "resources/widgets/pieces/worker_card.h"
#include "resources/widgets/tiles/version_check_tile.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <limits>

namespace {

// Works with its own keys; the unnamed namespace keeps it from clashing at link time with the
// functions of the same name in the other screen files. A key missing from the chosen table is
// tried in English and otherwise returned as it is.
QString sample(const ScreenContext &ctx, const QString &key)
{
    static const QHash<QString, QHash<QString, QString>> samples = {
        {QStringLiteral("en"),
         {{"kw_long", "best free offline habit tracker app with widgets, reminders and streaks"},
          {"kw_1", "habit tracker"},
          {"kw_2", "meditation timer"},
          {"kw_3", "budget planner"},
          {"app_long", "Tallyfox Keyword Tracker and Store Optimisation Assistant for Teams"},
          {"app_1", "Habit Hero"},
          {"app_2", "Streaks – Daily Goals"},
          {"app_3", "Focus Flow"}}},
        {QStringLiteral("ar"),
         {{"kw_long", "أفضل تطبيق مجاني لتتبع العادات دون اتصال مع أدوات وتذكيرات وسلاسل"},
          {"kw_1", "متتبع العادات"},
          {"kw_2", "مؤقت التأمل"},
          {"kw_3", "مخطط الميزانية"},
          {"app_long", "تالي فوكس لتتبع الكلمات المفتاحية وتحسين المتجر للفرق"},
          {"app_1", "بطل العادات"},
          {"app_2", "السلاسل – أهداف يومية"},
          {"app_3", "تدفق التركيز"}}},
    };
    const auto lang = samples.constFind(ctx.language);
    const auto &table = lang != samples.constEnd() ? *lang : samples.value(QStringLiteral("en"));
    return table.value(key, samples.value(QStringLiteral("en")).value(key, key));
}

void buildSkeletons(ScreenContext &ctx)
{
    auto *col = new QVBoxLayout(ctx.window);
    col->setContentsMargins(24, 20, 24, 0);
    col->setSpacing(8);
    col->addWidget(sampleCaption(QStringLiteral("SkeletonBox")));
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(new SkeletonBox(120, 12));
    boxes->addWidget(new SkeletonBox(60, 60, 12));
    boxes->addWidget(new SkeletonBox(36, 20, 10));
    boxes->addWidget(new SkeletonBox(std::numeric_limits<double>::infinity(), 24, 6));
    col->addLayout(boxes);
    col->addWidget(sampleCaption(QStringLiteral("SkeletonKeywordTable (relevance column on)")));
    auto *withRelevance = new SkeletonKeywordTable(true);
    // 36 + 3 * 38 is 150; the fixed height keeps this table short, so that the rest of the window
    // goes to the one below.
    withRelevance->setFixedHeight(36 + 3 * 38);
    col->addWidget(withRelevance);
    col->addWidget(sampleCaption(QStringLiteral("SkeletonKeywordTable")));
    // Stretch 1 gives this table all the height left over, and with a bottom margin of 0 it runs
    // down to the window's edge.
    col->addWidget(new SkeletonKeywordTable(false), 1);
}

// Builds a state that began agoSeconds before the current time: 40 and 3 set seconds to 40 and
// since to three seconds ago. Counting back from the clock keeps the ages the same on whatever day
// the screen is built. apps is left untouched; buildWorkers fills it for one card.
WorkerState state(const QString &keyword, const QString &country, WorkerPhase phase, int seconds, int agoSeconds = 0)
{
    WorkerState s;
    s.keyword = keyword;
    s.country = country;
    s.phase = phase;
    s.seconds = seconds;
    s.since = Timestamp::now().minus(std::chrono::seconds(agoSeconds));
    return s;
}

void buildWorkers(ScreenContext &ctx)
{
    auto *col = new QVBoxLayout(ctx.window);
    // The side margin of 8 is all the status bar gets; the card lines add 16 of their own and so
    // start 24 from the edge.
    col->setContentsMargins(8, 20, 8, 20);
    col->setSpacing(10);
    WorkerState served = state(sample(ctx, "kw_long"), QStringLiteral("us"), WorkerPhase::waiting, 40, 3);
    // The times lie 12 minutes, 30 hours and 9 days back, which covers three scales; the third
    // entry has no name, no address and no time.
    served.apps = {{sample(ctx, "app_long"), QString(), Timestamp::now().minus(std::chrono::minutes(12))},
                   {sample(ctx, "app_1"), QString(), Timestamp::now().minus(std::chrono::hours(30))},
                   {QString(), QString(), std::nullopt},
                   {sample(ctx, "app_2"), QStringLiteral("file:///nowhere.png"), Timestamp::now().minus(std::chrono::hours(24 * 9))}};
    col->addWidget(sampleCaption(QStringLiteral("WorkerStatusBar")));
    // The list holds optional states: the third has no keyword, and the closing nullopt is a place
    // without a state.
    col->addWidget(new WorkerStatusBar({state(sample(ctx, "kw_1"), QStringLiteral("de"), WorkerPhase::waiting, 8, 1),
                                        state(sample(ctx, "kw_2"), QStringLiteral("ae"), WorkerPhase::fetching, 2),
                                        state(QString(), QStringLiteral("gb"), WorkerPhase::fetching, 2),
                                        state(sample(ctx, "kw_3"), QStringLiteral("jp"), WorkerPhase::paused, 2),
                                        std::nullopt}));
    col->addWidget(sampleCaption(QStringLiteral("WorkerCard")));
    auto *cards = new QHBoxLayout;
    cards->setContentsMargins(16, 0, 16, 0);
    cards->setSpacing(8);
    // Equal stretch factors share the width evenly, and AlignTop keeps each card at its own height
    // next to this one, which alone has applications.
    cards->addWidget(new WorkerCard(served), 1, Qt::AlignTop);
    cards->addWidget(new WorkerCard(state(sample(ctx, "kw_1"), QStringLiteral("br"), WorkerPhase::waiting, 16, 1)), 1, Qt::AlignTop);
    cards->addWidget(new WorkerCard(state(sample(ctx, "kw_2"), QStringLiteral("sa"), WorkerPhase::waiting, 3, 0)), 1, Qt::AlignTop);
    col->addLayout(cards);
    auto *narrow = new QHBoxLayout;
    narrow->setContentsMargins(16, 0, 16, 0);
    narrow->setSpacing(8);
    // All six use 120 seconds, begun i * 20 seconds ago, so they stand at 0, 20, 40, 60, 80 and
    // 100.
    for (int i = 0; i < 6; ++i)
        narrow->addWidget(new WorkerCard(state(sample(ctx, "kw_long"), QStringLiteral("us"), WorkerPhase::waiting, 120, i * 20)), 1,
                          Qt::AlignTop);
    col->addLayout(narrow);
    col->addStretch();
}

void buildVersionChecks(ScreenContext &ctx)
{
    auto *col = new QVBoxLayout(ctx.window);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(8);
    col->addWidget(new VersionCheckTile(sample(ctx, "app_1"), std::nullopt, VersionCheckStatus::idle, std::nullopt, StorePlatform::ios));
    col->addWidget(new VersionCheckTile(sample(ctx, "app_2"), std::nullopt, VersionCheckStatus::checking, std::nullopt,
                                        StorePlatform::android));
    // The picture address leads back to the local machine, so this tile needs no outside network.
    col->addWidget(new VersionCheckTile(sample(ctx, "app_long"), QStringLiteral("https://127.0.0.1:1/none.png"),
                                        VersionCheckStatus::found, QStringLiteral("12.4.1 (20451)"), StorePlatform::ios));
    // Status found but no version, the reverse of the next tile, which carries a version although
    // its status is notFound.
    col->addWidget(new VersionCheckTile(sample(ctx, "app_3"), std::nullopt, VersionCheckStatus::found, std::nullopt,
                                        StorePlatform::android));
    col->addWidget(new VersionCheckTile(sample(ctx, "app_3"), std::nullopt, VersionCheckStatus::notFound, QStringLiteral("2.0"),
                                        StorePlatform::ios));
    col->addWidget(new VersionCheckTile(QString(), std::nullopt, VersionCheckStatus::error, std::nullopt, StorePlatform::android));
    col->addStretch();
}

// The three registrars hand over their screens when they are constructed, during static
// initialisation. Their last slot stays empty, as these screens have no further step after
// building.
ScreenRegistrar skeletons({"skeletons", "loading placeholders: boxes and the keyword table with and without the relevance column",
                           QSize(1280, 760), buildSkeletons, {}});
ScreenRegistrar workers({"workers", "worker cards and the worker status bar: waiting, fetching, starting, paused, idle, with applications",
                         QSize(1100, 520), buildWorkers, {}});
ScreenRegistrar versionChecks({"version_check", "version check rows in every status", QSize(520, 420), buildVersionChecks, {}});

} // namespace
