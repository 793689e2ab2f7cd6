/*
 * Checks how the team-side records are read from JSON: what each fromMap accepts, what it fills in
 * when a member is absent, and what makes it throw RecordParseException. Each test builds a small
 * JSON text, turns it into a Json value and hands that to the record under test, then looks at the
 * getters or at the text written back. Table-driven tests take their rows from the matching _data
 * slot, and many rows are fragments that the test body completes into an object. The invite tests
 * also depend on the current time, so they install a virtual clock before asking about expiry.
 */
#include "data/folder.h"
#include "data/keyword_rank.h"
#include "data/pending_invite.h"
#include "data/record_parse_exception.h"
#include "data/team.h"
#include "data/team_invite.h"
#include "data/team_member.h"
#include "data/team_tracked_keyword.h"
#include "support/virtual_clock.h"

#include <QtTest>

#include <functional>

namespace {

// Takes a std::string because the rows arrive as QString and go through toStdString(). It only
// builds the Json value, so the record's own checks do not run until fromMap gets the result.
Json parse(const std::string &text) { return Json::parse(text); }

// 2026-01-01T00:00:00Z is the virtual clock's default now.
const char *kInviteBase = R"({"id":3,"email":"a@b.c","createdAt":"2025-12-01T00:00:00Z")";

} // namespace

class TestTeamRecords : public QObject {
    Q_OBJECT
private slots:
    // The first team has just an id and a name, so the role, member count and avatar come from
    // defaults. The second sets these members and shows that given values win over the defaults.
    void teamReadsAnyIdAsTextAndDefaults()
    {
        const Team team = Team::fromMap(parse("{\"id\":12,\"name\":\"Core\"}"));
        QCOMPARE(team.id(), QStringLiteral("12"));
        QCOMPARE(team.role(), QStringLiteral("member"));
        QCOMPARE(team.memberCount(), 1);
        QVERIFY(!team.avatar().has_value());
        const Team full = Team::fromMap(parse(
            "{\"id\":\"t1\",\"name\":\"Core\",\"avatar\":\"x.png\",\"role\":\"owner\",\"memberCount\":4,"
            "\"createdAt\":\"2024-05-01T10:00:00Z\"}"));
        QCOMPARE(full.id(), QStringLiteral("t1"));
        QCOMPARE(full.role(), QStringLiteral("owner"));
        QCOMPARE(full.memberCount(), 4);
    }

    // The id is carried as text whatever its JSON type, and the text is the JSON spelling: 1.0
    // stays "1.0" and is not shortened to "1". A missing id and an explicit null both end up as
    // the text "null", so the two cannot be told apart afterwards.
    void idsOfAnyKindAreText_data()
    {
        QTest::addColumn<QString>("id"); // the JSON text of the "id" member; empty: no such member
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << "\"t1\"" << "t1";
        QTest::newRow("integer") << "12" << "12";
        QTest::newRow("real") << "1.0" << "1.0";
        QTest::newRow("flag") << "true" << "true";
        QTest::newRow("null") << "null" << "null";
        QTest::newRow("missing") << "" << "null";
    }
    void idsOfAnyKindAreText()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        // An empty row value leaves the member out; otherwise the trailing comma lets the fragment
        // sit in front of the next member. For 12 the fragment is "id":12, and the team text
        // becomes {"id":12,"name":"Core"}.
        const QString member = id.isEmpty() ? QString() : QStringLiteral("\"id\":%1,").arg(id);
        const Team team = Team::fromMap(parse(QStringLiteral("{%1\"name\":\"Core\"}").arg(member).toStdString()));
        QCOMPARE(team.id(), expected);
        // The same fragment goes through PendingInvite, because both records must turn ids into
        // text by the same rule.
        const PendingInvite invite = PendingInvite::fromMap(
            parse(QStringLiteral("{%1\"expiresAt\":\"2026-01-02T00:00:00Z\",\"createdAt\":\"2026-01-01T00:00:00Z\"}")
                      .arg(member)
                      .toStdString()));
        QCOMPARE(invite.id(), expected);
    }

    void teamRejects_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("numeric name") << QStringLiteral("{\"id\":1,\"name\":5}");
        QTest::newRow("no name") << QStringLiteral("{\"id\":1}");
        QTest::newRow("bad createdAt") << QStringLiteral("{\"id\":1,\"name\":\"n\",\"createdAt\":\"now\"}");
        // A whole number is not enough: 2.0 is a real in JSON, and the count accepts integers
        // only, with no silent conversion.
        QTest::newRow("real memberCount") << QStringLiteral("{\"id\":1,\"name\":\"n\",\"memberCount\":2.0}");
        QTest::newRow("numeric role") << QStringLiteral("{\"id\":1,\"name\":\"n\",\"role\":1}");
    }
    void teamRejects()
    {
        QFETCH(QString, json);
        // Parsing happens inside the checked expression, so a row has to be well-formed JSON for
        // it to exercise Team::fromMap and not the parser.
        QVERIFY_THROWS_EXCEPTION(RecordParseException, Team::fromMap(parse(json.toStdString())));
    }

    void localizedRoleTranslatesOnlyTheThreeRoles()
    {
        const Team::Translate translate = [](const QString &key) { return QStringLiteral("<%1>").arg(key); };
        QCOMPARE(Team::fromMap(parse("{\"id\":1,\"name\":\"n\",\"role\":\"viewer\"}")).localizedRole(translate),
                 QStringLiteral("<team_role_viewer>"));
        // With no role in the JSON the default member is filled in first, and that default is
        // translated like a role that was sent.
        QCOMPARE(Team::fromMap(parse("{\"id\":1,\"name\":\"n\"}")).localizedRole(translate),
                 QStringLiteral("<team_role_member>"));
        // A role outside owner, member and viewer is returned as it stands, so the translator
        // never sees a key such as team_role_admin.
        QCOMPARE(Team::fromMap(parse("{\"id\":1,\"name\":\"n\",\"role\":\"admin\"}")).localizedRole(translate),
                 QStringLiteral("admin"));
        QCOMPARE(Team::localizedRoleString(QStringLiteral("owner"), translate), QStringLiteral("<team_role_owner>"));
        // The match is case-sensitive: Owner is not owner and therefore passes through unchanged.
        QCOMPARE(Team::localizedRoleString(QStringLiteral("Owner"), translate), QStringLiteral("Owner"));
    }

    void memberRoleComesFromPivot_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("role");
        QTest::newRow("pivot viewer") << QStringLiteral("{\"id\":7,\"pivot\":{\"role\":\"viewer\",\"joinedAt\":\"2024-05-01T10:00:00Z\"}}")
                                      << QStringLiteral("viewer");
        QTest::newRow("no pivot") << QStringLiteral("{\"id\":7}") << QStringLiteral("member");
        // A null role counts as an absent one and gives the default; it is not an error, unlike a
        // value of the wrong type.
        QTest::newRow("null pivot role") << QStringLiteral("{\"id\":7,\"pivot\":{\"role\":null}}") << QStringLiteral("member");
        QTest::newRow("top-level role ignored") << QStringLiteral("{\"id\":7,\"role\":\"owner\"}") << QStringLiteral("member");
    }
    void memberRoleComesFromPivot()
    {
        QFETCH(QString, json);
        QFETCH(QString, role);
        const TeamMember member = TeamMember::fromMap(parse(json.toStdString()));
        QCOMPARE(member.role(), role);
        // Member ids are numbers, where Team and PendingInvite hold theirs as text.
        QCOMPARE(member.id(), 7);
        // None of the rows has a name, and its absence reads as an empty string. QString()
        // compares equal to any empty string, so this does not tell null from empty.
        QCOMPARE(member.name(), QString());
    }

    void memberRejects_data()
    {
        QTest::addColumn<QString>("json");
        // A quoted number is refused here, although the same id would be accepted for a Team.
        QTest::newRow("text id") << QStringLiteral("{\"id\":\"7\"}");
        QTest::newRow("no id") << QStringLiteral("{\"name\":\"x\"}");
        QTest::newRow("bad joinedAt") << QStringLiteral("{\"id\":7,\"pivot\":{\"joinedAt\":\"x\"}}");
        // A missing pivot is allowed, but one that is present has to be an object; a bare role
        // text in its place is rejected, not read as the role.
        QTest::newRow("pivot not a map") << QStringLiteral("{\"id\":7,\"pivot\":\"owner\"}");
        QTest::newRow("numeric email") << QStringLiteral("{\"id\":7,\"email\":1}");
    }
    void memberRejects()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(RecordParseException, TeamMember::fromMap(parse(json.toStdString())));
    }

    void inviteExpiryAgainstNow_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("expired");
        // Each fragment starts with a comma and ends with the closing brace, because kInviteBase
        // is an object left open after createdAt.
        QTest::newRow("expires in an hour") << QStringLiteral(",\"expiresAt\":\"2026-01-01T01:00:00Z\"}") << true << false;
        QTest::newRow("expired an hour ago") << QStringLiteral(",\"expiresAt\":\"2025-12-31T23:00:00Z\"}") << false << true;
        // Both comparisons are strict, so at the very instant of expiry the invite is neither
        // pending nor expired. Code that treats one as the negation of the other would be wrong
        // here.
        QTest::newRow("expires exactly now") << QStringLiteral(",\"expiresAt\":\"2026-01-01T00:00:00Z\"}") << false << false;
        QTest::newRow("accepted, not expired")
            << QStringLiteral(",\"expiresAt\":\"2026-01-02T00:00:00Z\",\"acceptedAt\":\"2025-12-31T00:00:00Z\"}") << false
            << false;
        // Acceptance outweighs the date: an accepted invite is not reported as expired even when
        // expiresAt lies a month in the past.
        QTest::newRow("accepted, expired")
            << QStringLiteral(",\"expiresAt\":\"2025-12-01T00:00:00Z\",\"acceptedAt\":\"2025-12-31T00:00:00Z\"}") << false
            << false;
    }
    void inviteExpiryAgainstNow()
    {
        QFETCH(QString, extra);
        QFETCH(bool, pending);
        QFETCH(bool, expired);
        // The clock is declared before the scope that installs it, so it is destroyed after it.
        // Both have to live until the last expiry question, since the answers depend on the
        // current time.
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource scoped(clock);
        const TeamInvite invite = TeamInvite::fromMap(parse(std::string(kInviteBase) + extra.toStdString()));
        QCOMPARE(invite.isPending(), pending);
        QCOMPARE(invite.isExpired(), expired);
        QCOMPARE(invite.role(), QStringLiteral("member"));
    }

    void inviteRejects_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("no createdAt") << QStringLiteral("{\"email\":\"a\",\"expiresAt\":\"2026-01-01T00:00:00Z\"}");
        QTest::newRow("no expiresAt") << QStringLiteral("{\"email\":\"a\",\"createdAt\":\"2026-01-01T00:00:00Z\"}");
        QTest::newRow("no email")
            << QStringLiteral("{\"expiresAt\":\"2026-01-01T00:00:00Z\",\"createdAt\":\"2026-01-01T00:00:00Z\"}");
        QTest::newRow("bad acceptedAt") << QStringLiteral("{\"email\":\"a\",\"expiresAt\":\"2026-01-01T00:00:00Z\","
                                                          "\"createdAt\":\"2026-01-01T00:00:00Z\",\"acceptedAt\":\"x\"}");
    }
    void inviteRejects()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(RecordParseException, TeamInvite::fromMap(parse(json.toStdString())));
    }

    void pendingInviteReadsAndChecksTimes()
    {
        const PendingInvite invite = PendingInvite::fromMap(parse(
            "{\"id\":99,\"teamName\":\"Core\",\"expiresAt\":\"2026-01-02T00:00:00Z\",\"createdAt\":\"2026-01-01T00:00:00Z\"}"));
        // The JSON id is the number 99, yet the record gives it back as text.
        QCOMPARE(invite.id(), QStringLiteral("99"));
        QCOMPARE(invite.teamName(), QStringLiteral("Core"));
        QCOMPARE(invite.role(), QStringLiteral("member"));
        // The inviter is optional and reads as an empty string when absent, whereas a missing
        // expiresAt, checked below, makes the whole record fail.
        QCOMPARE(invite.invitedBy(), QString());
        QVERIFY_THROWS_EXCEPTION(RecordParseException,
                                 PendingInvite::fromMap(parse("{\"id\":1,\"createdAt\":\"2026-01-01T00:00:00Z\"}")));
        QVERIFY_THROWS_EXCEPTION(RecordParseException,
                                 PendingInvite::fromMap(parse("{\"id\":1,\"expiresAt\":\"2026-01-01T00:00:00Z\","
                                                              "\"createdAt\":\"2026-01-01T00:00:00Z\",\"teamName\":3}")));
    }

    void trackedKeywordIdAcceptsIntegerLiterals_data()
    {
        QTest::addColumn<QString>("id"); // JSON
        QTest::addColumn<qint64>("expected");
        // The id column is pasted into the object as it is, so the quotes inside a row decide
        // whether the record sees a JSON number or a text.
        QTest::newRow("integer") << QStringLiteral("42") << qint64(42);
        QTest::newRow("text") << QStringLiteral("\"42\"") << qint64(42);
        // Blanks around the number are ignored and the sign is kept.
        QTest::newRow("padded negative text") << QStringLiteral("\" -7 \"") << qint64(-7);
        // The 0x prefix switches to base 16: 2A is 2 * 16 + 10 = 42. A sign may stand before the
        // prefix, so -0x10 in the next row is -16.
        QTest::newRow("hex text") << QStringLiteral("\"0x2A\"") << qint64(42);
        QTest::newRow("signed hex text") << QStringLiteral("\"-0x10\"") << qint64(-16);
    }
    void trackedKeywordIdAcceptsIntegerLiterals()
    {
        QFETCH(QString, id);
        QFETCH(qint64, expected);
        const TeamTrackedKeyword keyword = TeamTrackedKeyword::fromMap(
            parse("{\"id\":" + id.toStdString()
                  + ",\"teamId\":\"t\",\"applicationId\":\"AbC\",\"keyword\":\"Photo Editor\",\"country\":\"US\"}"));
        QCOMPARE(keyword.id(), expected);
        // Keyword and country are stored in lower case, whatever case the JSON had.
        QCOMPARE(keyword.keyword(), QStringLiteral("photo editor"));
        QCOMPARE(keyword.country(), QStringLiteral("us"));
        // makeId gets the spelling from before lowering, and still has to produce the record's
        // rankId. Rankings and tracked keywords can only be matched up while both sides arrive at
        // the same id.
        QCOMPARE(keyword.rankId(),
                 KeywordRank::makeId(QStringLiteral("AbC"), QStringLiteral("Photo Editor"), QStringLiteral("US")));
    }

    void trackedKeywordRejects_data()
    {
        QTest::addColumn<QString>("json");
        // Supplies the remaining members and the closing brace, so each row using it only has to
        // open the object and give its first member.
        const std::string tail = ",\"teamId\":\"t\",\"applicationId\":\"a\",\"keyword\":\"k\",\"country\":\"us\"}";
        // The whole text must be a number; the leading 4 is not taken on its own.
        QTest::newRow("4x2") << QString::fromStdString("{\"id\":\"4x2\"" + tail);
        QTest::newRow("real id") << QString::fromStdString("{\"id\":42.0" + tail);
        // The unrelated member x keeps the text valid, since the tail begins with a comma and
        // needs something before it.
        QTest::newRow("no id") << QString::fromStdString("{\"x\":0" + tail);
        QTest::newRow("empty id") << QString::fromStdString("{\"id\":\"\"" + tail);
        // Twenty digits exceed the largest 64-bit signed value, 9223372036854775807. The id is
        // refused instead of wrapping round or being clamped.
        QTest::newRow("overflowing id") << QString::fromStdString("{\"id\":\"99999999999999999999\"" + tail);
        QTest::newRow("numeric teamId")
            << QStringLiteral("{\"id\":1,\"teamId\":5,\"applicationId\":\"a\",\"keyword\":\"k\",\"country\":\"us\"}");
        QTest::newRow("no teamId") << QStringLiteral("{\"id\":1,\"applicationId\":\"a\",\"keyword\":\"k\",\"country\":\"us\"}");
        QTest::newRow("no keyword") << QStringLiteral("{\"id\":1,\"teamId\":\"t\",\"applicationId\":\"a\",\"country\":\"us\"}");
    }
    void trackedKeywordRejects()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(RecordParseException, TeamTrackedKeyword::fromMap(parse(json.toStdString())));
    }

    void folderDefaultsWritesAndCopies()
    {
        // Id, name and category are given; a folder without further members starts out expanded
        // with sort order 0.
        const Folder folder = Folder::fromMap(parse("{\"id\":\"f1\",\"name\":\"Work\",\"category\":\"clients\"}"));
        QVERIFY(folder.isExpanded());
        QCOMPARE(folder.sortOrder(), 0);
        // Comparing the dumped text pins the order of the members as well as their values, and
        // shows that defaults are written out explicitly.
        QCOMPARE(folder.toMap().dump(),
                 std::string("{\"id\":\"f1\",\"name\":\"Work\",\"category\":\"clients\",\"sortOrder\":0,\"isExpanded\":true}"));
        // The input lists its members in reverse, so the dump below proves that the output order
        // does not follow the input.
        const Folder collapsed = Folder::fromMap(parse(
            "{\"isExpanded\":false,\"sortOrder\":2,\"category\":\"research\",\"name\":\"R\",\"id\":\"f2\"}"));
        // Fields not named in the argument keep their value. The collapsed state matters most
        // here: false must survive as a real value and not fall back to the default true.
        const Folder renamed = collapsed.copyWith({.name = QStringLiteral("R2")});
        QCOMPARE(renamed.toMap().dump(),
                 std::string("{\"id\":\"f2\",\"name\":\"R2\",\"category\":\"research\",\"sortOrder\":2,\"isExpanded\":false}"));
        QVERIFY(collapsed.copyWith({.isExpanded = true}).isExpanded());
    }

    void folderRejects()
    {
        QVERIFY_THROWS_EXCEPTION(RecordParseException, Folder::fromMap(parse("{\"id\":\"f\",\"name\":\"n\"}")));
        // Folder ids must be text; the number that a Team would convert is an error here.
        QVERIFY_THROWS_EXCEPTION(RecordParseException,
                                 Folder::fromMap(parse("{\"id\":1,\"name\":\"n\",\"category\":\"c\"}")));
        // There is no truthiness: 1 is not accepted for true.
        QVERIFY_THROWS_EXCEPTION(RecordParseException,
                                 Folder::fromMap(parse("{\"id\":\"f\",\"name\":\"n\",\"category\":\"c\",\"isExpanded\":1}")));
    }
};

// These tests need no application object or event loop, so none is created. The moc include has to
// follow because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestTeamRecords)
#include "tst_team_records.moc"
