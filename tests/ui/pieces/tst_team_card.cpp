#include "resources/widgets/shared/image_cache.h"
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
        ImageCache cache;
        ImageCache::setInstance(&cache);
        const QString address = server.url(QStringLiteral("/avatar.png")).toString(); // 404
        TeamCard card(team("t1", "Acme Growth", "owner", address), false, false);
        card.resize(240, card.height());
        card.show();
        QTRY_COMPARE(cache.picture(address, QSize(28, 28)).state, ImageCache::State::failed);
        const QImage image = card.grab().toImage();
        // The initials box (grey: the card is not active) fills the avatar square.
        QCOMPARE(image.pixelColor(10 + 2, card.height() / 2).rgb(), CurrentTheme::instance().colors().textTertiary.rgb());
        ImageCache::setInstance(nullptr);
    }
};

QTEST_MAIN(TestTeamCard)
#include "tst_team_card.moc"
