/*
 * Checks how rank snapshots become a chart, first in RankChartModel alone and then through the
 * dialogs that show it. The model tests pass a fixed time, so days, labels and markers come out
 * the same on each run. The dialog tests load history through replaced services, often with a
 * Reply that stays pending until the test resolves or fails it, and then act through clicks on the
 * real widgets. As these dialogs run as tasks that use the test's locals, each such test closes
 * its dialog and awaits the task at the end.
 */
#include "dialog_test_kit.h"
#include "resources/widgets/shared/motion.h"
#include "services/network/network_exceptions.h"

#include "resources/widgets/dialogs/competitor_picker_dialog.h"
#include "resources/widgets/dialogs/keyword_rank_chart_dialog.h"
#include "resources/widgets/dialogs/rank_chart_model.h"
#include "resources/widgets/dialogs/rank_chart_view.h"
#include "resources/widgets/shared/liquid_glass_pill_selector.h"
#include "resources/widgets/tables/competitor_chip_grid.h"
#include "support/await.h"
#include "system/theme/current_theme.h"

#include <QAreaSeries>
#include <QChartView>
#include <QDate>
#include <QLabel>

using namespace dialogtest;

namespace {

// A local time on a day relative to `now`.
Timestamp at(const Timestamp &now, int daysAgo, int hour)
{
    // Counts back in local calendar days and not in blocks of 24 hours, so a change of clocks or
    // the end of a month cannot move a snapshot to a neighbouring day.
    const Timestamp::Parts p = now.toLocal().parts();
    const QDate day = QDate(p.year, p.month, p.day).addDays(-daysAgo);
    return *Timestamp::fromParts(day.year(), day.month(), day.day(), hour);
}

// App, keyword and country are the same for all snapshots, so tests differ only in time, rank and
// the positions of competitors. Rank 0 means that the app was not ranked at that check.
KeywordRanksSnapshot snapshot(Timestamp when, int rank, QMap<QString, int> positions = {})
{
    KeywordRanksSnapshot::Fields f;
    f.applicationId = "app-1";
    f.keyword = "notes";
    f.country = "us";
    f.rank = rank;
    f.checkedAt = when;
    f.competitorPositions = std::move(positions);
    return KeywordRanksSnapshot(f);
}

// A version can get its date in two ways: from releasedAt, or from a text in the us metadata.
// Leaving released empty makes the model fall back on the text.
AppVersion version(const QString &text, std::optional<Timestamp> released, const QString &metadataDate = {})
{
    AppVersion::Fields f;
    f.versionString = text;
    f.releasedAt = released;
    if (!metadataDate.isEmpty()) {
        f.regionMetadata["us"]["appCurrentVersionReleaseDate"] = toJson(metadataDate);
    }
    return AppVersion(f);
}

// Passed to build() as the source of month names, which keeps expected labels free of any
// language: the second month gives "M2".
QString month(int m) { return QStringLiteral("M%1").arg(m); }

} // namespace

class TestRankChart : public QObject {
    Q_OBJECT
private:
    // The end of the period in the model tests. The dialog tests take the real current time
    // instead, because the dialog counts its period back from the present.
    Timestamp m_now = *Timestamp::fromParts(2026, 3, 20, 15);

private slots:
    // There is no per-test setup beside this one: each dialog test installs its own
    // DialogServices, and the model tests use none.
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        useEnglish();
        Motion::setStill(true);
    }

    // A day keeps the whole snapshot with the best rank, competitors included. In "8 then 12" the
    // first check wins, so "a" stays at 5 although the later one had it at 2. A rank of 0 is no
    // rank and loses to 15 in either order.
    void mergesADayToItsBestRank_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("rank");
        QTest::addColumn<int>("competitorA");
        QTest::newRow("12 then 8") << 12 << 8 << 8 << 2;
        QTest::newRow("8 then 12") << 8 << 12 << 8 << 5;
        QTest::newRow("0 then 15") << 0 << 15 << 15 << 2;
        QTest::newRow("15 then 0") << 15 << 0 << 15 << 5;
    }
    void mergesADayToItsBestRank()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, rank);
        QFETCH(int, competitorA);
        const auto merged = RankChartModel::mergeDaily(
            {snapshot(at(m_now, 1, 9), first, {{"a", 5}}), snapshot(at(m_now, 1, 18), second, {{"a", 2}, {"b", 7}})});
        QCOMPARE(merged.size(), 1);
        QCOMPARE(merged.first().rank(), rank);
        QCOMPARE(merged.first().competitorPositions().value("a"), competitorA);
    }

    // The top of the axis is the ceiling of m * 1.1, with m raised to at least 10. In double
    // arithmetic 50 * 1.1 comes out slightly above 55, so its ceiling is 56, while 120 * 1.1 gives
    // exactly 132. Integer arithmetic would yield 55 and break the row.
    void scalesWithADoubleCeiling_data()
    {
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("maxY");
        QTest::addColumn<int>("step");
        QTest::newRow("floor 10") << 3 << 11 << 2;
        QTest::newRow("45") << 45 << 50 << 5;
        QTest::newRow("50") << 50 << 56 << 10;
        QTest::newRow("100") << 100 << 111 << 10;
        QTest::newRow("120") << 120 << 132 << 10;
        QTest::newRow("200") << 200 << 221 << 10;
    }
    void scalesWithADoubleCeiling()
    {
        QFETCH(int, m);
        QFETCH(int, maxY);
        QFETCH(int, step);
        QCOMPARE(RankChartModel::maxYFor(m), maxY);
        QCOMPARE(RankChartModel::yStepFor(maxY), step);
    }

    // Ranks are drawn upside down so that the best one is on top: with 50 ranks the height 5
    // stands for 50 - 5 + 1 = 46. Heights outside 1 to 50 get no label, as no rank belongs to
    // them.
    void leftLabelsReadRanksFromTheTop()
    {
        QCOMPARE(RankChartModel::leftLabel(5, 50), QString("#46"));
        QCOMPARE(RankChartModel::leftLabel(50, 50), QString("#1"));
        QCOMPARE(RankChartModel::leftLabel(51, 50), QString());
        QCOMPARE(RankChartModel::leftLabel(0, 50), QString());
    }

    // A competitor in the accent colour could not be told from the application's own line. With
    // the blue accent the fifth place goes to the next colour; with an accent that is not in the
    // palette, blue keeps that place. Five colours remain either way.
    void competitorColoursSkipTheAccent()
    {
        QCOMPARE(RankChartModel::competitorColors(0xFF007AFF),
                 (QList<quint32>{0xFFFF3B30, 0xFFFF9500, 0xFFFFCC00, 0xFF28CD41, 0xFFAF52DE}));
        QCOMPARE(RankChartModel::competitorColors(0xFF123456).size(), 5);
        QCOMPARE(RankChartModel::competitorColors(0xFF123456).last(), quint32(0xFF007AFF));
    }

    void buildsLinesAxisAndMarkers()
    {
        const QList<KeywordRanksSnapshot> history = {
            snapshot(at(m_now, 40, 10), 3),                       // outside 30 days
            snapshot(at(m_now, 5, 10), 12, {{"a", 4}, {"b", 120}}), // b is not selected
            snapshot(at(m_now, 2, 10), 0, {{"a", 6}}),
            snapshot(at(m_now, 1, 10), 9),
        };
        const QList<AppVersion> versions = {
            version("2.0", at(m_now, 3, 8)),
            version("1.9", at(m_now, 30, 8)),           // the day before the first axis day
            version("2.1", std::nullopt, "20.3.2026"),  // today, from the store metadata
            version("x", std::nullopt, "soon"),
        };
        // The axis covers today and the 29 days before it. A release 30 days ago therefore gets no
        // marker, and neither does the version whose date text "soon" cannot be read.
        const RankChartModel model =
            RankChartModel::build(history, versions, 30, {"a"}, m_now, 0xFF007AFF, month);
        QVERIFY(!model.empty);
        QCOMPARE(model.entries.size(), 3);
        QCOMPARE(model.maxY, 14); // ceil(12 * 1.1); b's 120 does not count
        QCOMPARE(model.application.points.size(), 2); // the unranked day has no point
        QCOMPARE(model.competitors.size(), 1);
        // "a" has a position 5 and 2 days ago. The second of these days counts although the
        // application itself was unranked then: each line takes its points independently.
        QCOMPARE(model.competitors.first().points.size(), 2);
        QCOMPARE(model.competitors.first().color, quint32(0xFFFF3B30));
        QCOMPARE(model.axisDays.size(), 30);
        // Thirty whole days in milliseconds, one more than the distance between the first and the
        // last axis day, so the last day has its full width on the chart.
        QCOMPARE(model.maxX - model.minX, 30 * 86400000.0);
        QCOMPARE(model.dayLabels.first(), QString("M2 19"));
        QStringList markers;
        for (const auto &marker : model.markers) {
            markers << marker.label;
        }
        QCOMPARE(markers, (QStringList{"v2.0", "v2.1"}));
    }

    void longPeriodsThinTheLabelsAndEmptyPeriodsSaySo()
    {
        const RankChartModel model =
            RankChartModel::build({snapshot(at(m_now, 100, 10), 5)}, {}, 365, {}, m_now, 0xFF007AFF, month);
        // The list keeps one entry per day and leaves the unwanted ones blank, so that an index
        // still names the same day in labels and axis.
        QCOMPARE(model.dayLabels.size(), 365);
        QVERIFY(!model.dayLabels.at(0).isEmpty());
        QVERIFY(model.dayLabels.at(1).isEmpty());
        QVERIFY(!model.dayLabels.at(15).isEmpty());
        // The snapshot is 100 days old: inside the 365 days above, outside these 90. History that
        // lies wholly outside the period counts as empty.
        QVERIFY(RankChartModel::build({snapshot(at(m_now, 100, 10), 5)}, {}, 90, {}, m_now, 0xFF007AFF, month).empty);
    }

    void theDialogLoadsChartsAndPicksCompetitors()
    {
        QWidget window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto history = std::make_shared<Reply<QList<KeywordRanksSnapshot>>>();
        DialogServices s = emptyServices();
        s.fetchHistory = [history](QString, QString, QString) { return Reply<QList<KeywordRanksSnapshot>>::wait(history); };
        QStringList bulkAsked;
        QHash<QString, CompetitorApp> cache;
        // Only "a" gets a name; "b" is asked for but stays unknown. The picker has to cope with
        // both, and the search further down relies on that name.
        s.fillCompetitorNames = [&bulkAsked, &cache](QStringList ids) -> QCoro::Task<int> {
            bulkAsked = ids;
            CompetitorApp::Fields record;
            record.appId = "a";
            record.appName = "Alpha Notes";
            cache.insert("a", CompetitorApp(record));
            co_return int(ids.size());
        };
        s.cachedCompetitor = [&cache](QString id) {
            return cache.contains(id) ? std::optional<CompetitorApp>(cache.value(id)) : std::nullopt;
        };
        s.cacheCompetitor = [&cache](CompetitorApp record) { cache.insert(record.appId(), record); };
        // Links the internal id "app-1" to the store id "store-1". Snapshots name apps by store
        // id, so the application can be recognised among the positions only through this lookup.
        s.applicationById = [](QString) {
            Application::Fields f;
            f.id = "app-1";
            f.appId = "store-1";
            f.appName = "Notes Pro";
            return std::optional<Application>(Application(f));
        };
        DialogServices::setCurrent(s);

        auto task = KeywordRankChartDialog::show(&window, "app-1", "notes", "us", "Notes Pro", 240);
        auto *dialog = findDialog<KeywordRankChartDialog>(&window);
        QVERIFY(dialog->view()->isLoading());
        const Timestamp now = Timestamp::now();
        // A store's result list holds the application itself too ("store-1"): it is never offered
        // as its own competitor.
        history->resolve({snapshot(at(now, 2, 10), 4, {{"a", 2}, {"store-1", 4}, {"b", 9}}),
                          snapshot(at(now, 1, 10), 3, {{"a", 1}, {"store-1", 3}})});
        QTRY_VERIFY(!dialog->view()->isLoading());
        // Ids are gathered over the whole history: "b" appears in the older snapshot only and is
        // asked for all the same.
        QTRY_COMPARE(bulkAsked, (QStringList{"a", "b"}));
        QCOMPARE(dialog->view()->allCompetitorIds(), (QStringList{"a", "b"}));
        auto *period = dialog->findChild<LiquidGlassPillSelector *>("period");
        click(period->tabs().at(1));
        QCOMPARE(dialog->view()->period(), 90);

        click(dialog->findChild<QWidget *>("competitors"));
        auto *picker = findDialog<CompetitorPickerDialog>(&window);
        QVERIFY(picker);
        QCOMPARE(picker->filteredIds(), (QStringList{"a", "b"}));
        // The search ignores case and looks at names, not just ids: "ALPHA" finds "a" through its
        // cached name "Alpha Notes".
        type(picker->findChild<QWidget *>("search"), "ALPHA");
        QCOMPARE(picker->filteredIds(), QStringList{"a"});
        clickRow(picker->findChild<TickListView *>("competitors"), "a");
        click(picker->findChild<QWidget *>("done"));
        // The picker's answer comes back through its task, so the selection may change only after
        // the event loop has turned.
        QTRY_COMPARE(dialog->view()->selection(), QStringList{"a"});
        QCOMPARE(dialog->view()->model().competitors.size(), 1);
        // Both lines fill their areas at alpha 15, in the dark theme as in the light one.
        for (const bool dark : {false, true}) {
            CurrentTheme::instance().set(
                ThemeData::build(dark ? ThemeData::Brightness::dark : ThemeData::Brightness::light, QColor(0x7B, 0x6F, 0xEE)));
            click(period->tabs().at(dark ? 0 : 1)); // draws the lines again
            QList<int> alphas;
            for (QAbstractSeries *series : dialog->findChild<QChartView *>()->chart()->series())
                if (auto *area = qobject_cast<QAreaSeries *>(series)) alphas << area->brush().color().alpha();
            QCOMPARE(alphas, (QList<int>{15, 15}));
        }
        // The theme is a single shared object, so without this line the dark theme would carry
        // over into the tests that follow.
        CurrentTheme::instance().set(ThemeData::build(ThemeData::Brightness::light, QColor(0x7B, 0x6F, 0xEE)));
        // The legend: the application first (fixed, accent), then the chosen competitor in its
        // line's colour, named from the cache.
        auto *chips = dialog->findChild<CompetitorChipGrid *>("chips");
        QVERIFY(chips);
        QCOMPARE(chips->inputs().ids, (QStringList{"store-1", "a"}));
        QCOMPARE(chips->dotColor("a"), QColor::fromRgba(dialog->view()->model().competitors.at(0).color));
        QCOMPARE(chips->nameOf("a"), QStringLiteral("Alpha Notes"));
        QVERIFY(chips->inputs().fixedIds.contains("store-1"));
        // Chip 0 is the application, which is fixed; chip 1 is "a". Clicking its cross takes it
        // out of the dialog's own selection, not just out of the legend.
        QTest::mouseClick(chips, Qt::LeftButton, {}, chips->crossRect(1).center());
        QVERIFY(dialog->view()->selection().isEmpty());
        click(dialog->findChild<QWidget *>("closeButton"));
        testkit::await(std::move(task));
    }

    // The chart animates its changes; replacing the lines while an animation runs must be safe.
    void changesWhileTheChartAnimates()
    {
        QWidget window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const Timestamp now = Timestamp::now();
        QList<KeywordRanksSnapshot> history;
        // Oldest first, 121 days in all. The remainders keep the ranks moving, 3 to 9 for the
        // application, 1 to 5 for "a" and 4 to 12 for "b", so each redraw has different points to
        // animate.
        for (int day = 120; day >= 0; --day) {
            history.append(snapshot(at(now, day, 10), 3 + day % 7, {{"a", 1 + day % 5}, {"b", 4 + day % 9}}));
        }
        DialogServices s = emptyServices();
        s.fetchHistory = [history](QString, QString, QString) -> QCoro::Task<QList<KeywordRanksSnapshot>> {
            co_return history;
        };
        DialogServices::setCurrent(s);
        auto task = KeywordRankChartDialog::show(&window, "app-1", "notes", "us", "Notes Pro", 240);
        auto *dialog = findDialog<KeywordRankChartDialog>(&window);
        QTRY_VERIFY(!dialog->view()->isLoading());
        const QList<QStringList> selections{{"a"}, {"a", "b"}, {}, {"b"}};
        // Three periods and four selections have no common factor, so 12 steps go through all
        // their combinations and 24 do so twice. A wait of 0 still handles pending events but
        // leaves an animation no time to finish.
        for (int i = 0; i < 24; ++i) {
            dialog->view()->setPeriod(QList<int>{30, 90, 365}.at(i % 3));
            QTest::qWait(i % 4 * 20); // some changes land mid-animation, some right after another
            dialog->view()->setSelection(selections.at(i % selections.size()));
            QTest::qWait(i % 3 * 30);
        }
        QTest::qWait(200);
        // The last step is i = 23, and 23 % 4 = 3 picks {"b"}: one competitor line must be left,
        // whatever was replaced on the way.
        QCOMPARE(dialog->view()->model().competitors.size(), 1);
        click(dialog->findChild<QWidget *>("closeButton"));
        testkit::await(std::move(task));
    }

    void aFailedHistoryLoadShowsItsReason()
    {
        QWidget window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto history = std::make_shared<Reply<QList<KeywordRanksSnapshot>>>();
        DialogServices s = emptyServices();
        s.fetchHistory = [history](QString, QString, QString) { return Reply<QList<KeywordRanksSnapshot>>::wait(history); };
        DialogServices::setCurrent(s);
        auto task = KeywordRankChartDialog::show(&window, "app-1", "notes", "us", "Notes Pro", 240);
        auto *dialog = findDialog<KeywordRankChartDialog>(&window);
        // Failing the reply rethrows the exception where the dialog awaits the history. The label
        // then ends with the translated network text, so the raw "backend unreachable" is not what
        // the user reads last.
        history->fail(std::make_exception_ptr(NetworkException(QNetworkReply::HostNotFoundError, "backend unreachable")));
        QTRY_VERIFY(dialog->view()->loadFailure().has_value());
        auto *reason = dialog->findChild<QLabel *>("loadFailed");
        QTRY_VERIFY(reason->isVisible());
        QVERIFY(reason->text().endsWith(AppLocalizations::of().translate(QStringLiteral("error_network"))));
        QVERIFY(!dialog->findChild<QWidget *>("loading")->isVisible());
        auto *period = dialog->findChild<LiquidGlassPillSelector *>("period");
        click(period->tabs().at(2)); // a repaint keeps the reason in place of the spinner
        QVERIFY(reason->isVisible());
        click(dialog->findChild<QWidget *>("closeButton"));
        testkit::await(std::move(task));
    }

    void pickerHonoursTheMaximum()
    {
        QWidget window;
        window.resize(1000, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DialogServices::setCurrent(emptyServices());
        // The map gives current ranks and orders the rows: "b" at 1, "a" at 3, then "c", which has
        // none. The 2 after it is the maximum number of ticks.
        auto task = CompetitorPickerDialog::show(&window, {"a", "b", "c"}, {"a", "b"}, {{"a", 3}, {"b", 1}}, 2, 0,
                                                 std::nullopt);
        auto *picker = findDialog<CompetitorPickerDialog>(&window);
        QCOMPARE(picker->filteredIds(), (QStringList{"b", "a", "c"}));
        clickRow(picker->findChild<TickListView *>("competitors"), "c"); // over the maximum: ignored
        QCOMPARE(picker->selected(), (QStringList{"a", "b"}));
        // Unticking "a" frees a place, so the same click on "c" that was ignored before now works.
        // The selection keeps the order of ticking, with "c" added at the end.
        clickRow(picker->findChild<TickListView *>("competitors"), "a");
        clickRow(picker->findChild<TickListView *>("competitors"), "c");
        QCOMPARE(picker->selected(), (QStringList{"b", "c"}));
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(2, 2)); // beside the card: nothing happens
        QCOMPARE(findDialog<CompetitorPickerDialog>(&window), picker);
        QTest::keyClick(picker, Qt::Key_Escape);
        // Escape yields no value at all, which lets the caller tell a cancelled picker from one
        // confirmed with nothing ticked.
        QVERIFY(!testkit::await(std::move(task)).has_value());
    }
};

QTEST_MAIN(TestRankChart)
#include "tst_rank_chart.moc"
