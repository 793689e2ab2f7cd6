// Rows of the keyword table and the refresh order, from the live rank lists.
#include "services/portfolio/data_services_fixture.h"
#include "support/await.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"

#include <QTest>

using testkit::DataServices;
using testkit::RecordedRequest;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

namespace {

// The id "a1" ties ranks and tracked keywords to the application, while the appId "own" is what
// can turn up among a rank's competitors. The icon lets a test see that the own entry is filled
// from here.
Application ownApp()
{
    Application::Fields f;
    f.id = QStringLiteral("a1");
    f.appId = QStringLiteral("own");
    f.appName = QStringLiteral("Own");
    f.iconUrl = QStringLiteral("own.png");
    f.countries = {QStringLiteral("us"), QStringLiteral("de")};
    return Application(f);
}

// A rank checked now, with position, changes and flags left at their defaults, so a test sets only
// what it is about.
KeywordRank::Fields rankFields(const QString &keyword, const QString &country)
{
    KeywordRank::Fields f;
    f.id = KeywordRank::makeId(QStringLiteral("a1"), keyword, country);
    f.applicationId = QStringLiteral("a1");
    f.keyword = keyword;
    f.country = country;
    f.checkedAt = Timestamp::now();
    return f;
}

Json tracked(int id, const QString &keyword, const QString &country)
{
    return {{"id", id}, {"team_id", "t1"}, {"application_id", "a1"}, {"keyword", keyword.toStdString()},
            {"country", country.toStdString()}};
}

// Puts a whole row into one string, so that one comparison covers every shown value and a failure
// prints them together. Rank 3, change 5, four competitors and the new flag read "photo/us r3 c5
// n4 [...] new"; a flag that is not set adds nothing.
QString describe(const KeywordRankDisplayRow &row)
{
    QStringList competitors;
    for (const CompetitorApp &c : row.competitors()) competitors << c.appId() + QLatin1Char('=') + c.iconUrl();
    return QStringLiteral("%1/%2 r%3 c%4 n%5 [%6]%7%8%9")
        .arg(row.keyword(), row.country())
        .arg(row.rank())
        .arg(row.change())
        .arg(row.competitorCount())
        .arg(competitors.join(QLatin1Char(',')))
        .arg(row.isNewEntry() ? QStringLiteral(" new") : QString())
        .arg(row.isDropped() ? QStringLiteral(" dropped") : QString())
        .arg(row.checkedAt() ? QString() : QStringLiteral(" unchecked"));
}

} // namespace

class TestDisplayRowService : public QObject, testkit::ServicesFixture {
    Q_OBJECT

private:
    Json trackedList;

    // Brings the services to a known state in a fixed order: tracked keywords first, then the
    // ranks, and the notification last so that it covers all of them. The list is turned into text
    // on entry, so trackedList has to be filled before the call.
    void load(const QList<KeywordRank::Fields> &ranks)
    {
        server->route("GET", QStringLiteral("/api/v1/teams/t1/tracked-keywords"),
                      ScriptedResponse::json(200, QByteArray::fromStdString(trackedList.dump())));
        testkit::await(services->tracked->loadAll());
        for (const auto &f : ranks) services->keywords->saveRankLocal(KeywordRank(f));
        services->live->notifyRanksChanged(QStringLiteral("a1"));
    }

private slots:
    // The steps are called one by one instead of through setUp() so that the virtual clock is in
    // place before the services connect.
    void init()
    {
        startBackend();
        useVirtualClock();
        connectServices();
        trackedList = Json::array();
    }
    void cleanup() { tearDown(); }

    void rowsOfTrackedRanksWithCompetitorIcons()
    {
        // Tracking and ranks differ on purpose. "video" is tracked without a rank and "music"
        // below has a rank without being tracked; with an empty keyword filter neither gets a row.
        trackedList = Json::array({tracked(1, QStringLiteral("photo"), QStringLiteral("us")),
                                   tracked(2, QStringLiteral("photo"), QStringLiteral("de")),
                                   tracked(3, QStringLiteral("video"), QStringLiteral("us"))});
        auto photoUs = rankFields(QStringLiteral("photo"), QStringLiteral("us"));
        photoUs.rank = 3;
        photoUs.change = 99; // not shown: the period's change is
        photoUs.change24h = -2;
        photoUs.change7d = 5;
        photoUs.isNewEntry7d = true;
        // The own app stands among the competitors: it keeps its place in the icon list but is not
        // counted, so five ids give n4.
        photoUs.competitorAppIds = {"c1", "own", "c2", "c3", "c4"};
        // Icons are read under both key spellings, an entry with an empty appId is skipped, and of
        // two entries for c1 the later one wins.
        photoUs.topCompetitors = {Json{{"appId", "c1"}, {"iconUrl", "c1.png"}},
                                  Json{{"app_id", "c2"}, {"icon_url", "c2.png"}},
                                  Json{{"appId", ""}, {"iconUrl", "ignored.png"}},
                                  Json{{"appId", "c1"}, {"iconUrl", "c1-later.png"}}};
        auto photoDe = rankFields(QStringLiteral("photo"), QStringLiteral("de"));
        photoDe.change28d = 7;
        photoDe.isDropped28d = true;
        auto untracked = rankFields(QStringLiteral("music"), QStringLiteral("us"));
        load({photoUs, photoDe, untracked});
        // c3 has no entry in topCompetitors, so its icon can only come from this cache. c4 is in
        // neither place and is shown with an empty icon.
        services->live->cacheCompetitorApp(CompetitorApp(QStringLiteral("c3"), QStringLiteral("c3-cached.png")));

        // Seven days select change7d and isNewEntry7d, which gives c5 and "new". photo/de has only
        // 28-day values, so its change is 0 here and it is not marked as dropped.
        const auto weekRows = services->rows->buildDisplayRows(ownApp(), std::chrono::hours(24 * 7), {}, std::nullopt);
        QStringList described;
        for (const auto &row : weekRows) described << describe(row);
        QCOMPARE(described,
                 (QStringList{"photo/us r3 c5 n4 [c1=c1-later.png,own=own.png,c2=c2.png,c3=c3-cached.png,c4=] new",
                              "photo/de r0 c0 n0 []"}));

        // The same rank over 24 hours shows change24h, -2. The new-entry flag was set for seven
        // days only, so it must not appear in this period.
        const auto dayRows = services->rows->buildDisplayRows(ownApp(), std::chrono::hours(24), {}, QStringLiteral("us"));
        QCOMPARE(dayRows.size(), 1);
        QCOMPARE(dayRows.first().change(), -2);
        QVERIFY(!dayRows.first().isNewEntry());

        const auto monthRows =
            services->rows->buildDisplayRows(ownApp(), std::chrono::hours(24 * 28), {}, QStringLiteral("de"));
        // A failed QCOMPARE leaves the test function, so first() is not reached on an empty list.
        QCOMPARE(monthRows.size(), 1);
        QCOMPARE(describe(monthRows.first()), QStringLiteral("photo/de r0 c7 n0 [] dropped"));
    }

    void placeholderRowsForTrackedPairsWithoutRank()
    {
        // With a keyword filter, a tracked pair that has no rank gets a row with rank 0 and no
        // check time. "other" is tracked too but not in the filter, so it gets none.
        trackedList = Json::array({tracked(1, QStringLiteral("photo"), QStringLiteral("us")),
                                   tracked(2, QStringLiteral("photo"), QStringLiteral("de")),
                                   tracked(3, QStringLiteral("video"), QStringLiteral("de")),
                                   tracked(4, QStringLiteral("other"), QStringLiteral("us"))});
        auto photoUs = rankFields(QStringLiteral("photo"), QStringLiteral("us"));
        photoUs.rank = 1;
        load({photoUs});
        const QStringList keywords{QStringLiteral("photo"), QStringLiteral("video")};

        QStringList all;
        for (const auto &row : services->rows->buildDisplayRows(ownApp(), std::chrono::hours(24), keywords, std::nullopt)) {
            all << describe(row);
        }
        QCOMPARE(all, (QStringList{"photo/us r1 c0 n0 []", "photo/de r0 c0 n0 [] unchecked",
                                   "video/de r0 c0 n0 [] unchecked"}));
        // The country filter applies to placeholders as well: photo/de and video/de go, and no us
        // row is made up for "video", which is tracked in de only.
        QStringList us;
        for (const auto &row :
             services->rows->buildDisplayRows(ownApp(), std::chrono::hours(24), keywords, QStringLiteral("us"))) {
            us << describe(row);
        }
        QCOMPARE(us, QStringList{"photo/us r1 c0 n0 []"});
    }

    // Keywords without any rank come first, then those lacking a rank in one of the asked
    // countries, then complete ones; within a group the oldest check leads. No keyword is tracked
    // here, so the order depends on ranks alone.
    void refreshOrder()
    {
        const Timestamp now = Timestamp::now();
        auto at = [&](const QString &keyword, const QString &country, std::chrono::hours ago) {
            auto f = rankFields(keyword, country);
            f.checkedAt = now.minus(ago);
            return f;
        };
        // For us and gb only "both" is complete. The other three lack at least one country and
        // follow by age: 72, 48 and 1 hours. "never" has no rank at all.
        load({at(QStringLiteral("both"), QStringLiteral("us"), std::chrono::hours(1)),
              at(QStringLiteral("both"), QStringLiteral("gb"), std::chrono::hours(2)),
              at(QStringLiteral("usOnlyRecent"), QStringLiteral("us"), std::chrono::hours(1)),
              at(QStringLiteral("usOnlyOld"), QStringLiteral("us"), std::chrono::hours(48)),
              at(QStringLiteral("elsewhere"), QStringLiteral("fr"), std::chrono::hours(72))});
        const QStringList input{"both", "usOnlyRecent", "usOnlyOld", "never", "elsewhere"};
        QCOMPARE(services->rows->prioritizeKeywords(QStringLiteral("a1"), {"us", "gb"}, input),
                 (QStringList{"never", "elsewhere", "usOnlyOld", "usOnlyRecent", "both"}));
        // Without countries every keyword with a rank is complete: group 2, oldest first.
        QCOMPARE(services->rows->prioritizeKeywords(QStringLiteral("a1"), {}, input),
                 (QStringList{"never", "elsewhere", "usOnlyOld", "both", "usOnlyRecent"}));
        // A keyword added a moment ago has a placeholder rank: it counts as checked now.
        services->keywords->addKeyword(QStringLiteral("a1"), QStringLiteral("fresh"), QStringLiteral("us"));
        // The placeholder was added after load() had sent its notification, so the live lists are
        // told again before the order is asked for.
        services->live->notifyRanksChanged(QStringLiteral("a1"));
        // "fresh" is given first but comes out last. Without its placeholder it would be as
        // unchecked as "never" and would not have to move behind it.
        QCOMPARE(services->rows->prioritizeKeywords(QStringLiteral("a1"), {"us"}, {"fresh", "never"}),
                 (QStringList{"never", "fresh"}));
    }
};

QTEST_GUILESS_MAIN(TestDisplayRowService)
#include "tst_display_row_service.moc"
