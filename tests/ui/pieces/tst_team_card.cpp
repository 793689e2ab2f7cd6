/*
 * Checks how a team card picks what to draw for its avatar and where it puts its text. Pictures
 * come from an ImageCache that a test installs as the shared instance before creating the card and
 * removes again at the end; the local HTTP server stands in for a site whose picture can't be
 * loaded. Results are read from a grabbed image at positions that follow the card's layout: a
 * margin of 10, an avatar 28 wide and a gap of 8.
 */
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/team/team_avatar_picker.h"
#include "resources/widgets/team/team_card.h"
#include "support/scripted_http_server.h"
#include "system/theme/current_theme.h"

#include <QTest>

namespace {

Team team(const QString &id, const QString &name, const QString &role, std::optional<QString> avatar = std::nullopt)
{
    return Team(Team::Fields{id, name, avatar, role, 1});
}

} // namespace

class TestTeamCard : public QObject {
    Q_OBJECT
private slots:
    // Registers the compiled-in resources before the first test. Resources linked in from a static
    // library may otherwise not be registered.
    void initTestCase() { Q_INIT_RESOURCE(assets); }
    // Takes the first letters of the first two words in upper case, so "Acme Growth Lab" gives AG
    // and not AL. Any white space separates words, and a name without words gives a question mark.
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("three words") << "Acme Growth Lab" << "AG";
        QTest::newRow("one word with spaces around") << "  acme  " << "A";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("blank") << " \t " << "?";
        QTest::newRow("tab between") << "north\tstar" << "NS";
        QTest::newRow("arabic") << "فريق النمو" << "فا";
        QTest::newRow("accented") << "\u00e9quipe bleue" << "\u00c9B";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(team_card::initials(name), initials);
    }

    void anAvatarThatFailsShowsTheInitials()
    {
        testkit::ScriptedHttpServer server;
        // Declared before the card, so the card is destroyed first and doesn't outlive the cache
        // it draws from.
        ImageCache cache;
        ImageCache::setInstance(&cache);
        const QString address = server.url(QStringLiteral("/avatar.png")).toString(); // 404
        TeamCard card(team("t1", "Acme Growth", "owner", address), false, false);
        card.resize(240, card.height());
        card.show();
        // Loading is asynchronous: this repeats the question while the event loop runs, until the
        // failed answer has arrived. Grabbing earlier could catch the card while still loading.
        QTRY_COMPARE(cache.picture(address, QSize(28, 28)).state, ImageCache::State::failed);
        const QImage image = card.grab().toImage();
        // The initials box (grey: the card is not active) fills the avatar square.
        QCOMPARE(image.pixelColor(10 + 2, card.height() / 2).rgb(), CurrentTheme::instance().colors().textTertiary.rgb());
        // The cache is a local object, so the shared pointer must be cleared before it goes out of
        // scope.
        ImageCache::setInstance(nullptr);
    }

    // A preset avatar shows at once, from the application's own copy, with no site to fetch it
    // from (offline, the sandbox): the card draws the picture, not the initials.
    void aPresetAvatarShowsWithoutTheSite()
    {
        ImageCache cache;
        ImageCache::setInstance(&cache);
        const QString address = TeamAvatarPicker::presetAddresses().value(2);
        // Asked once and without running the event loop: a preset has to be ready on the first
        // request.
        QCOMPARE(cache.picture(address, QSize(28, 28)).state, ImageCache::State::ready);
        TeamCard card(team("t1", "Acme Growth", "owner", address), false, false);
        card.resize(240, card.height());
        card.show();
        const QImage image = card.grab().toImage();
        QVERIFY(image.pixelColor(10 + 2, card.height() / 2).rgb() != CurrentTheme::instance().colors().textTertiary.rgb());
        ImageCache::setInstance(nullptr);
    }

    void aTeamWithoutANameCentresItsRole()
    {
        // The rows holding text ink to the right of the avatar, as a span [first, last].
        const auto inkRows = [](const Team &t) {
            TeamCard card(t, false, false);
            card.resize(240, card.height());
            const QImage image = card.grab().toImage();
            // Taken near the top right corner, outside the scanned columns, as the reference for
            // what is not ink.
            const QColor background = image.pixelColor(image.width() - 2, 1);
            int first = -1, last = -1;
            // Scans from x = 46, past the avatar, to 10 before the right edge. One differing pixel
            // marks a row, first keeps the earliest such row and last the latest, and a card
            // without ink returns -1 for both.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 10 + 28 + 8; x < image.width() - 10; ++x)
                    if (image.pixelColor(x, y) != background) {
                        if (first < 0)
                            first = y;
                        last = y;
                        break;
                    }
            return std::pair{first, last};
        };
        const int mid = int(team_card::height(false)) / 2;
        const auto [nFirst, nLast] = inkRows(team("t1", "Acme Growth", "guest"));
        QVERIFY(nFirst >= 0 && nFirst < mid - 4); // a named team's name sits above the middle
        const auto [first, last] = inkRows(team("t2", "", "guest"));
        QVERIFY(first >= 0);
        // Dividing by 2.0 keeps the half: ink from row 20 to 29 has its middle at 24.5. The
        // tolerance of 3 allows for letters not filling their line evenly.
        QVERIFY2(std::abs((first + last) / 2.0 - mid) <= 3,
                 qPrintable(QStringLiteral("role ink %1..%2, middle %3").arg(first).arg(last).arg(mid)));
    }
};

QTEST_MAIN(TestTeamCard)
#include "tst_team_card.moc"
