// The figures of the statistics tab and the rules of its rank history chart: ranked share and
// mover order over the rows; the y-axis maximum, the days that get a bottom title, the release
// day of a version and which releases get a marker; the tooltip of the day under the pointer.
#include "routes/application_detail/detail_statistics.h"
#include "routes/application_detail/rank_history_chart.h"
#include "system/language/app_localizations.h"

#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QTest>

namespace {

KeywordRankDisplayRow row(const QString &keyword, int rank, int change)
{
    KeywordRankDisplayRow::Fields f;
    f.keyword = keyword;
    f.country = QStringLiteral("us");
    f.rank = rank;
    f.change = change;
    return KeywordRankDisplayRow(f);
}

// "keyword:rank:change" rows.
QList<KeywordRankDisplayRow> rowsOf(const QStringList &texts)
{
    QList<KeywordRankDisplayRow> rows;
    for (const QString &text : texts) {
        const QStringList fields = text.split(u':');
        rows << row(fields[0], fields[1].toInt(), fields[2].toInt());
    }
    return rows;
}

QStringList keywordsOf(const QList<KeywordRankDisplayRow> &rows)
{
    QStringList out;
    for (const auto &r : rows) out << r.keyword();
    return out;
}

AppVersion version(const QString &text, std::optional<Timestamp> released, const QString &releaseText)
{
    AppVersion::Fields f;
    f.id = text;
    f.applicationId = QStringLiteral("app");
    f.versionString = text;
    f.createdAt = Timestamp::now();
    f.releasedAt = released;
    f.regionMetadata = Json::object();
    if (!releaseText.isNull()) {
        f.regionMetadata["us"] = Json::object();
        f.regionMetadata["us"]["appCurrentVersionReleaseDate"] = releaseText.toStdString();
        // A second country with another date: only the first one counts.
        f.regionMetadata["de"] = Json{{"appCurrentVersionReleaseDate", "1.1.2020"}};
    }
    f.source = QStringLiteral("manual");
    return AppVersion(f);
}

QList<DailyRankSummary> history(const QDate &first, int days)
{
    QList<DailyRankSummary> out;
    for (int i = 0; i < days; ++i) {
        DailyRankSummary::Fields f;
        f.date = Timestamp::fromQDateTime(first.addDays(i).startOfDay());
        f.top50Count = 10 + i % 4;
        f.top10Count = 2 + i % 3;
        out << DailyRankSummary(f);
    }
    return out;
}

} // namespace

class TestDetailFigures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
    }

    // Rows are "keyword:rank:change".
    void statistics_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("share");
        QTest::addColumn<QStringList>("movers");
        QTest::addColumn<QStringList>("drops");
        QTest::newRow("no rows") << QStringList{} << 0 << QStringList{} << QStringList{};
        QTest::newRow("3 of 7 ranked: 43 %")
            << QStringList{"a:1:0", "b:0:0", "c:5:0", "d:0:0", "e:0:0", "f:9:0", "g:0:0"} << 43 << QStringList{}
            << QStringList{};
        QTest::newRow("2 of 3 ranked: 67 %") << QStringList{"a:1:0", "b:2:0", "c:0:0"} << 67 << QStringList{} << QStringList{};
        QTest::newRow("1 of 8 ranked: 12.5 % rounds up") << QStringList{"a:3:0", "b:0:0", "c:0:0", "d:0:0", "e:0:0",
                                                                        "f:0:0", "g:0:0", "h:0:0"}
                                                         << 13 << QStringList{} << QStringList{};
        // Largest rise first, largest drop first, equal changes in row order.
        QTest::newRow("mover order")
            << QStringList{"up1:4:1", "down2:9:-2", "up5:2:5", "flat:3:0", "down9:0:-9", "upA:7:3", "upB:8:3", "down2b:12:-2"}
            << 88 << QStringList{"up5", "upA", "upB", "up1"} << QStringList{"down9", "down2", "down2b"};
    }
    void statistics()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, share);
        QFETCH(QStringList, movers);
        QFETCH(QStringList, drops);
        const DetailStatistics s = DetailStatistics::compute(rowsOf(rows));
        QCOMPARE(s.rankedShare, share);
        QCOMPARE(s.ranked + s.unranked, int(rows.size()));
        QCOMPARE(keywordsOf(s.topMovers), movers);
        QCOMPARE(keywordsOf(s.biggestDrops), drops);
        QCOMPARE(s.improved, int(movers.size()));
        QCOMPARE(s.declined, int(drops.size()));
    }

    // The chart's rules. "maxY n": the largest top-50 count; "titles p": a history of 181 days from
    // 1 Jan 2024 shown for a p-day period; "release": a version's release day.
    void chartRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("maxY 0") << "maxY" << 0 << "5";
        QTest::newRow("maxY 4") << "maxY" << 4 << "5";
        QTest::newRow("maxY 5") << "maxY" << 5 << "6";
        QTest::newRow("maxY 20") << "maxY" << 20 << "23";
        QTest::newRow("maxY 100") << "maxY" << 100 << "115";
        QTest::newRow("titles 30 days: every 5, not the ends") << "titles" << 30 << "6,11,16,21,26";
        QTest::newRow("titles 90 days: every 15") << "titles" << 90 << "16,31,46,61,76";
        QTest::newRow("titles 180 days: every 30") << "titles" << 180 << "31,61,91,121,151";
        QTest::newRow("release: releasedAt first") << "release" << 0 << "2024-03-20";
        QTest::newRow("release: day.month.year text") << "release" << 1 << "2024-03-12";
        QTest::newRow("release: ISO text") << "release" << 2 << "2024-03-12";
        QTest::newRow("release: unreadable text") << "release" << 3 << "";
        QTest::newRow("release: nothing") << "release" << 4 << "";
    }
    void chartRules()
    {
        QFETCH(QString, rule);
        QFETCH(int, input);
        QFETCH(QString, expected);
        if (rule == "maxY") {
            QCOMPARE(QString::number(RankHistoryChart::maxY(input)), expected);
        } else if (rule == "titles") {
            const QDate first(2024, 1, 1);
            const QDate last = first.addDays(input);
            // Day numbers from 1; the last day (input + 1) never has a title.
            QStringList days;
            for (const QDate &d : RankHistoryChart::titleDays(first, last, input)) days << QString::number(first.daysTo(d) + 1);
            QCOMPARE(days.join(u','), expected);
        } else {
            const std::optional<Timestamp> march20 = Timestamp::fromQDateTime(QDate(2024, 3, 20).startOfDay().addSecs(3600));
            const QList<AppVersion> versions{version("1.0", march20, "12.3.2024"), version("1.1", std::nullopt, "12.3.2024"),
                                             version("1.2", std::nullopt, "2024-03-12T10:00:00"),
                                             version("1.3", std::nullopt, "soon"), version("1.4", std::nullopt, QString())};
            const std::optional<QDate> day = RankHistoryChart::releaseDay(versions[input]);
            QCOMPARE(day ? day->toString(Qt::ISODate) : QString(), expected);
        }
    }

    // Releases on the first and the last shown day get a marker; one a day outside does not.
    void releaseMarkersIncludeBothEnds()
    {
        RankHistoryChart chart;
        chart.resize(700, 300);
        const QDate first(2024, 3, 1);
        auto released = [](QDate d) { return std::optional(Timestamp::fromQDateTime(d.startOfDay().addSecs(9 * 3600))); };
        const QList<AppVersion> versions{version("2.0", released(first), QString()),
                                         version("2.1", released(first.addDays(29)), QString()),
                                         version("1.9", released(first.addDays(-1)), QString()),
                                         version("2.2", released(first.addDays(30)), QString())};
        chart.setData(history(first, 30), versions, false, false, 30, [](int) {});
        QCOMPARE(chart.body(), RankHistoryChart::Body::chart);
        QList<QDate> marked = chart.markerDays();
        std::sort(marked.begin(), marked.end());
        QCOMPARE(marked, (QList<QDate>{first, first.addDays(29)}));
    }

    // The pointer over a day shows its date and counts; away from every point, nothing.
    void tooltipOfTheNearestDay()
    {
        RankHistoryChart chart;
        chart.resize(700, 300);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const QDate first(2024, 3, 1);
        chart.setData(history(first, 10), {}, false, false, 30, [](int) {});
        QCoreApplication::processEvents();
        QChartView *view = chart.chartView();
        const QRectF plot = view->chart()->plotArea();
        // The fourth day (index 3): top 50 = 13, top 10 = 2.
        const double x = plot.left() + plot.width() * 3 / 9.0;
        chart.hoverAt(view->mapFromScene(view->chart()->mapToScene(QPointF(x + 4, plot.center().y()))));
        QCOMPARE(chart.tooltipTexts(), (QStringList{QStringLiteral("Mar 4\nTop 50: 13"), QStringLiteral("Top 10: 2")}));
        chart.hoverAt(view->mapFromScene(view->chart()->mapToScene(QPointF(x + plot.width() / 18.0, plot.center().y()))));
        QVERIFY(chart.tooltipTexts().isEmpty());
    }

    // Over a point near the chart's top the tooltip stands above the chart, whole: it is not cut
    // at the chart's edge. It never covers the period picker: under the picker it stands below
    // the point instead.
    void tooltipStandsOutOfTheChart_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("above");
        QTest::newRow("peak on the left") << 3 << true;
        QTest::newRow("peak under the period picker") << 7 << false;
    }
    void tooltipStandsOutOfTheChart()
    {
        QFETCH(int, day);
        QFETCH(bool, above);
        QWidget window;
        window.resize(800, 600);
        auto *chart = new RankHistoryChart(&window);
        chart->setGeometry(20, 200, 700, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QDate first(2024, 3, 1);
        QList<DailyRankSummary> days = history(first, 10);
        chart->setData(days, {}, false, false, 30, [](int) {});
        QTest::qWait(50);
        QChartView *view = chart->chartView();
        // The fourth and the eighth day hold the largest top-50 count (13): their points are near
        // the top.
        const QPointF top = view->chart()->mapToPosition(QPointF(double(first.addDays(day).startOfDay().toMSecsSinceEpoch()), 13));
        chart->hoverAt(view->mapFromScene(view->chart()->mapToScene(top)));
        QVERIFY(!chart->tooltipTexts().isEmpty());
        QWidget *box = chart->tooltipBox();
        const QRect shown(box->mapTo(&window, QPoint(0, 0)), box->size());
        const QRect viewRect(view->mapTo(&window, QPoint(0, 0)), view->size());
        QRect picker;
        for (const char *name : {"period30", "period90", "period180"}) {
            auto *button = chart->findChild<QWidget *>(QLatin1String(name));
            QVERIFY(button);
            picker |= QRect(button->mapTo(&window, QPoint(0, 0)), button->size());
        }
        QVERIFY2(!shown.intersects(picker), qPrintable(QStringLiteral("tooltip %1,%2 %3x%4 covers the picker")
                                                            .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
        QCOMPARE(shown.top() < viewRect.top(), above);
        QVERIFY(window.rect().contains(shown));
        QVERIFY(box->isVisibleTo(&window));
        QCOMPARE(box->visibleRegion().boundingRect(), box->rect());
        // Leaving the tab takes it away.
        chart->hide();
        QVERIFY(!box->isVisible());
    }

    // Days read as month and day in the interface language, the day in Western digits as every
    // count on the screen.
    void dayTitles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << "en" << "Mar 4";
        QTest::newRow("de") << "de" << "März 4";
        QTest::newRow("ar") << "ar" << QLocale(QLocale::Arabic).monthName(3, QLocale::ShortFormat) + " 4";
    }
    void dayTitles()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        AppLocalizations::setActive(AppLocalizationsDelegate::load(language));
        const QString shown = RankHistoryChart::dayTitle(QDate(2024, 3, 4));
        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
        QCOMPARE(shown, title);
    }

    // A chart given its data before it is shown (a tab not yet open, a window being resized)
    // spreads its titles over the plot once shown: each bottom title under its day, the left
    // titles one above the other.
    void titlesFollowTheShownSize()
    {
        RankHistoryChart chart;
        const QDate first(2024, 3, 1);
        // Released on the last day: its label turns to the left of its line, inside the plot.
        const QList<AppVersion> versions{version("12.0", Timestamp::fromQDateTime(first.addDays(89).startOfDay().addSecs(3600)), QString())};
        chart.setData(history(first, 90), versions, false, false, 90, [](int) {});
        chart.resize(800, 300);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QTest::qWait(50);
        QChartView *view = chart.chartView();
        const QRectF plot = view->chart()->plotArea();
        QVERIFY(plot.width() > 600);
        QHash<QString, QRectF> titles;
        QRectF release;
        for (QGraphicsItem *item : view->scene()->items()) {
            if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible())
                titles.insert(text->toPlainText(), text->sceneBoundingRect());
            if (auto *label = dynamic_cast<QGraphicsSimpleTextItem *>(item); label && label->text() == u"v12.0")
                release = label->sceneBoundingRect();
        }
        QVERIFY(!release.isNull());
        QVERIFY(release.right() <= plot.right() && release.left() >= plot.left());
        const QList<QDate> days = RankHistoryChart::titleDays(first, first.addDays(89), 90);
        QCOMPARE(days.size(), 5);
        for (const QDate &day : days) {
            const QString title = RankHistoryChart::dayTitle(day);
            QVERIFY2(titles.contains(title), qPrintable(title));
            const double x = view->chart()->mapToPosition(QPointF(double(day.startOfDay().toMSecsSinceEpoch()), 0)).x();
            QVERIFY2(std::abs(titles.value(title).center().x() - x) < 30, qPrintable(title));
            QVERIFY(titles.value(title).top() >= plot.bottom());
        }
        // Top 50 at most 13: a maximum of 15, titles every 3.
        QVERIFY(titles.contains("0") && titles.contains("3"));
        QVERIFY(titles.value("0").center().y() > titles.value("3").center().y() + 10);
    }
};

QTEST_MAIN(TestDetailFigures)
#include "tst_detail_figures.moc"
