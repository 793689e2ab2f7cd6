// The keyword and history CSV files against golden files (Europe/Berlin time zone).
#include "services/portfolio/data_services_fixture.h"
#include "services/export/export_service.h"
#include "support/await.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"

#include <QFile>
#include <QTest>

#include <ctime>

using testkit::DataServices;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

namespace {

// Reads the file as raw bytes, so a comparison covers the line ends too. A file that can't be
// opened gives a text with its name, and the comparison then fails showing which file is missing.
QString golden(const QString &name)
{
    QFile file(QStringLiteral(TALLYFOX_SOURCE_DIR "/tests/services/export/data/") + name);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing golden file %1>").arg(name);
    return QString::fromUtf8(file.readAll());
}

// The id is built from application, keyword and country, so "camera" in us and "camera" in de are
// two ranks. checkedAt has to be a text Timestamp::parse accepts, because its result is
// dereferenced unchecked.
KeywordRank rank(const QString &keyword, const QString &country, int position, int change, const QString &checkedAt,
                 int popularity = 40, int difficulty = 60, int relevance = 0)
{
    KeywordRank::Fields f;
    f.id = KeywordRank::makeId(QStringLiteral("a1"), keyword, country);
    f.applicationId = QStringLiteral("a1");
    f.keyword = keyword;
    f.country = country;
    f.rank = position;
    f.change = change;
    f.popularity = popularity;
    f.difficulty = difficulty;
    f.relevance = relevance;
    f.checkedAt = *Timestamp::parse(checkedAt);
    return KeywordRank(f);
}

} // namespace

// init() and cleanup() give each test its own backend and services, so ranks saved by one test
// don't reach the other. The exporters work on raw pointers to these services; being locals of a
// test, they are gone before cleanup() frees what they point to.
class TestExportService : public QObject, testkit::ServicesFixture {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The golden files hold fixed local times, so the zone must be set before a test reads or
        // writes a timestamp. tzset() makes the C library take up the new value.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void keywordsFile()
    {
        ExportService exporter(services->live.get(), services->keywords.get(), nullptr);
        QVERIFY(!exporter.buildKeywordsCsv(QStringLiteral("a1"))); // nothing in the live cache

        // The samples cover the awkward cases: a comma, quotes and a line break inside keywords,
        // ranks of 0 and -1, and times with Z, with an offset and with neither. 08:05+02:00 in
        // July is 06:05 UTC and again 08:05 in Berlin.
        for (const KeywordRank &r :
             {rank(QStringLiteral("zoom, pan"), QStringLiteral("us"), 12, -3, QStringLiteral("2026-03-05T14:07:09Z")),
              rank(QStringLiteral("say \"cheese\""), QStringLiteral("gb"), 0, 0, QStringLiteral("2026-03-05T10:00:00")),
              rank(QStringLiteral("camera"), QStringLiteral("us"), 1, 4, QStringLiteral("2026-01-02T23:59:59.999Z")),
              rank(QStringLiteral("camera"), QStringLiteral("de"), -1, 0, QStringLiteral("2026-07-01T08:05:00+02:00")),
              rank(QStringLiteral("Éclair\nnew"), QStringLiteral("fr"), 200, 196, QStringLiteral("2026-02-03T04:05:06"))}) {
            services->keywords->saveRankLocal(r);
        }
        // The ranks went in through the keyword service. This tells the live service about them,
        // so that the second build finds ranks where the first found none.
        services->live->notifyRanksChanged(QStringLiteral("a1"));
        const auto csv = exporter.buildKeywordsCsv(QStringLiteral("a1"));
        QVERIFY(csv);
        QCOMPARE(*csv, golden(QStringLiteral("keywords_export.csv")));
        QVERIFY(!csv->endsWith(QLatin1Char('\n')));
        // The live list itself is left sorted by keyword, then country.
        const auto live = services->live->getRanksForApplication(QStringLiteral("a1"));
        // "camera" comes first, with de before us. "Éclair" comes last, even after "zoom, pan",
        // because É has a higher character code than z; a sort by language rules would put it near
        // e.
        QCOMPARE(live->first().country(), QStringLiteral("de"));
        QCOMPARE(live->last().keyword(), QStringLiteral("Éclair\nnew"));
    }

    void historyFile()
    {
        ExportService exporter(services->live.get(), services->keywords.get(), nullptr);
        QVERIFY(!exporter.buildHistoryCsv(QStringLiteral("a1")));

        // Held ranks give relevance and fill in metrics that a snapshot lacks.
        services->keywords->saveRankLocal(
            rank(QStringLiteral("camera"), QStringLiteral("us"), 3, 0, QStringLiteral("2026-03-01T00:00:00Z"), 55, 66, 80));
        // Snapshots as the backend sends them (UTC) and one made on this machine (local).
        Json page = Json::array();
        // Appends to the page, so the backend's answer keeps the order of the calls below. That
        // order is not by time: 2 March, 1 March twice, then 1 February.
        auto snapshot = [&page](const char *keyword, const char *country, int position, const char *at, int popularity) {
            page.push_back({{"application_id", "a1"}, {"keyword", keyword}, {"country", country}, {"rank", position},
                            {"popularity", popularity}, {"difficulty", 0}, {"checked_at", at}});
        };
        snapshot("camera", "us", 5, "2026-03-02T12:00:00.000Z", 0);
        snapshot("camera", "us", 0, "2026-03-01T12:00:00.000Z", 31);
        snapshot("camera", "us", 0, "2026-03-01T12:00:00.000Z", 32); // same time: kept under ":1"
        snapshot("a, b", "de", 7, "2026-02-01T06:30:15.000Z", 12);
        // Must be in place before the load, which would otherwise get the backend's default answer
        // "{}".
        server->route("GET", QStringLiteral("/api/v1/keyword-ranks-snapshots"),
                      ScriptedResponse::json(200, QByteArray::fromStdString(page.dump())));
        testkit::await(services->keywords->loadSnapshotsForApplication(QStringLiteral("a1")));
        // Fixes the time for the snapshot made on this machine: 09:15 UTC is 10:15 in Berlin. The
        // clock is declared before the scope that uses it and so outlives it.
        testkit::VirtualClock clock(Timestamp::parse(QStringLiteral("2026-03-03T09:15:00Z"))->microsSinceEpoch());
        testkit::ScopedTimeSource scoped(clock);
        services->keywords->computeChangeAndAppendSnapshot(QStringLiteral("a1"), QStringLiteral("camera"),
                                                           QStringLiteral("us"), 2, {}, 20, 30);

        const auto csv = exporter.buildHistoryCsv(QStringLiteral("a1"));
        QVERIFY(csv);
        QCOMPARE(*csv, golden(QStringLiteral("history_export.csv")));
    }
};

QTEST_GUILESS_MAIN(TestExportService)
#include "tst_export_service.moc"
