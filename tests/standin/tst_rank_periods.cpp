// The stand-in backend's period figures of a refreshed rank: against the newest check at least
// 24 hours, 7 days or 28 days old, with an unranked place counted as the store's unranked rank.
#include "backend/rank_periods.h"

#include <QDateTime>
#include <QTest>

namespace {

// A fixed moment, so that ages come out exact and the limits can be tested to the hour.
constexpr qint64 kNow = 1780000000; // the refresh
constexpr qint64 kHour = 3600;

// One stored check, dated back from kNow and written as UTC text. Rank 0 means not found in the
// results.
Json snapshot(const char *application, const char *keyword, qint64 hoursAgo, int rank)
{
    return Json{{"application_id", application},
                {"keyword", keyword},
                {"country", "us"},
                {"rank", rank},
                {"checked_at", QDateTime::fromSecsSinceEpoch(kNow - hoursAgo * kHour, Qt::UTC)
                                   .toString(Qt::ISODateWithMs)
                                   .toStdString()}};
}

} // namespace

// The change is the old rank minus the new one, so a rise is positive.
class TestRankPeriods : public QObject {
    Q_OBJECT

private slots:
    // History "hours ago:rank" of the pair; the figures as "change/new/dropped" for 24h, 7d, 28d.
    void figures_data()
    {
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<int>("rank");
        QTest::addColumn<int>("unranked");
        QTest::addColumn<QString>("expected");
        // With nothing to compare against, the change is 0 and neither flag is set.
        QTest::newRow("no earlier check") << QStringList{} << 3 << 201 << "0// 0// 0//";
        QTest::newRow("a check an hour ago counts for no period") << QStringList{"1:9"} << 3 << 201 << "0// 0// 0//";
        // 5 - 23 = -18. At 25 hours the check is old enough for the first period only.
        QTest::newRow("yesterday #5, now #23") << QStringList{"25:5"} << 23 << 201 << "-18// 0// 0//";
        // The 30-hour check serves 24h (8 - 4 = 4), the 200-hour one 7d (20 - 4 = 16) and the
        // 700-hour one 28d (40 - 4 = 36). The 2-hour check is too new for all three.
        QTest::newRow("the newest old enough check per period")
            << QStringList{"700:40", "200:20", "30:8", "2:1"} << 4 << 201 << "4// 16// 36//";
        // Exactly 24 hours is old enough. The lost place counts as 201, so 2 - 201 = -199.
        QTest::newRow("out of the results: dropped") << QStringList{"24:2"} << 0 << 201 << "-199//dropped 0// 0//";
        // Here the unranked place is 31, so 31 - 7 = 24, and the one old check serves all three
        // periods.
        QTest::newRow("into the results a month ago: new entry")
            << QStringList{"700:0"} << 7 << 31 << "24/new/ 24/new/ 24/new/";
        QTest::newRow("unranked both times") << QStringList{"48:0"} << 0 << 201 << "0// 0// 0//";
        QTest::newRow("another keyword's checks do not count") << QStringList{"other:48:3"} << 5 << 201 << "0// 0// 0//";
    }
    void figures()
    {
        QFETCH(QStringList, history);
        QFETCH(int, rank);
        QFETCH(int, unranked);
        QFETCH(QString, expected);
        std::vector<Json> snapshots;
        for (const QString &entry : history) {
            // Three parts start with a keyword, which is taken off so that hours and rank are the
            // first two either way.
            QStringList parts = entry.split(u':');
            const QString keyword = parts.size() == 3 ? parts.takeFirst() : QStringLiteral("notes");
            snapshots.push_back(snapshot("app-1", keyword.toUtf8().constData(), parts[0].toLongLong(), parts[1].toInt()));
        }
        // Keyword and country differ in case from the snapshots and must still match. The change
        // of 1 is a leftover that has to be overwritten even when the result is 0.
        Json row{{"application_id", "app-1"}, {"keyword", "Notes"}, {"country", "US"}, {"rank", rank}, {"change24h", 1}};
        standin::applyRankPeriods(row, snapshots, kNow, unranked);
        QStringList got;
        // Reads all three fields of each period, so a figure that was not filled in cannot go
        // unnoticed.
        for (const char *period : {"24h", "7d", "28d"}) {
            got << QStringLiteral("%1/%2/%3")
                       .arg(row[std::string("change") + period].get<int>())
                       .arg(row[std::string("is_new_entry") + period].get<bool>() ? "new" : "")
                       .arg(row[std::string("is_dropped") + period].get<bool>() ? "dropped" : "");
        }
        QCOMPARE(got.join(u' '), expected);
    }
};

QTEST_MAIN(TestRankPeriods)
#include "tst_rank_periods.moc"
