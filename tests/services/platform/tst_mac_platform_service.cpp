/*
 * Runs the platform and updater services against a fake host at the other end of their message
 * channels. In one direction a test scripts the host's reply, calls a service and checks the
 * result or the recorded call; in the other the host calls the library and signal spies count what
 * the service emits. Replies are set before the call that needs them, since the service gets its
 * answer from whatever the channel holds at that time. The host is declared before the services
 * built on its messenger, so it is destroyed after them.
 */
#include "services/platform/app_updater_service.h"
#include "services/platform/mac_platform_service.h"

#include "support/await.h"
#include "support/fake_channel_host.h"

#include <QSignalSpy>
#include <QTest>

using channel::Reply;
using channel::Value;
using testkit::FakeChannelHost;

namespace {
#define kPlatform FakeChannelHost::kPlatformChannel
#define kUpdater FakeChannelHost::kUpdaterChannel

// Keeps the order of the array, because the tests compare the order of the commands as well as
// their names.
QStringList listOf(const Value &v)
{
    QStringList out;
    for (const auto &item : v) out << QString::fromStdString(item.get<std::string>());
    return out;
}
} // namespace

class TestMacPlatformService : public QObject {
    Q_OBJECT

private slots:
    // Every effective change sends the whole union again, not the difference, so the tests look at
    // the last call only.
    void enabledCommandsAreTheUnionOfEveryOwner()
    {
        FakeChannelHost host;
        MacPlatformService service(host.messenger());
        // Only the addresses matter: each one identifies an owner of commands.
        int first = 0, second = 0;
        service.enableCommands(&first, {QStringLiteral("dashboard"), QStringLiteral("search")});
        service.enableCommands(&second, {QStringLiteral("search"), QStringLiteral("exportKeywords")});
        QVERIFY(host.waitForCalls(2));
        auto sent = host.callsOf(QStringLiteral("setEnabledCommands"));
        // Both owners want "search", but it is sent once, at the place where the first owner named
        // it.
        QCOMPARE(listOf(sent.last().arguments),
                 (QStringList{"dashboard", "search", "exportKeywords"}));

        // An owner that never enabled anything sends nothing.
        int stranger = 0;
        service.disableCommands(&stranger);
        service.disableCommands(&second);
        // The stranger's call sends nothing, so the third call is the one that drops the second
        // owner. "search" stays enabled below because the first owner still wants it.
        QVERIFY(host.waitForCalls(3));
        // Gives an unwanted fourth call time to arrive before the calls are counted.
        QTest::qWait(10);
        sent = host.callsOf(QStringLiteral("setEnabledCommands"));
        QCOMPARE(sent.size(), 3);
        QCOMPARE(listOf(sent.last().arguments), (QStringList{"dashboard", "search"}));

        // A second set of the same owner replaces its first and keeps the owner's place.
        service.enableCommands(&second, {QStringLiteral("refresh")});
        // The second owner had left and came back behind the first. Replacing the first owner's
        // set now puts "feedback" ahead of "refresh", although it was set later.
        service.enableCommands(&first, {QStringLiteral("feedback")});
        QVERIFY(host.waitForCalls(5));
        QCOMPARE(listOf(host.callsOf(QStringLiteral("setEnabledCommands")).last().arguments),
                 (QStringList{"feedback", "refresh"}));
    }

    void platformCallsSendTheirArguments()
    {
        FakeChannelHost host;
        MacPlatformService service(host.messenger());
        testkit::await(service.showNotification(QStringLiteral("Rank alert"), QStringLiteral("a\nb")));
        testkit::await(service.setDockBadge(QStringLiteral("3")));
        testkit::await(service.setDockBadge(std::nullopt));
        testkit::await(service.setStatusSummary({QStringLiteral("l1")}, QStringLiteral("Update now")));
        testkit::await(service.setStatusSummary({}, QStringLiteral("Update"), QStringLiteral("foot")));
        testkit::await(service.setStatusItemVisible(false));

        // Each call above was awaited before the next was made, so the indexes follow the order of
        // the calls.
        const auto calls = host.calls();
        QCOMPARE(calls.size(), 6);
        // Comparing the dumped text checks the order of the keys too, not just their values.
        QCOMPARE(calls[0].arguments.dump(), std::string(R"({"title":"Rank alert","body":"a\nb"})"));
        QVERIFY(calls[1].arguments == Value("3"));
        QVERIFY(calls[2].arguments.is_null());
        // The title comes from the service, not from the caller, and without a footer text the key
        // is left out altogether.
        QCOMPARE(calls[3].arguments.dump(),
                 std::string(R"({"title":"Tallyfox","lines":["l1"],"updateTitle":"Update now"})"));
        // An empty list of lines is still sent as an empty array, and a given footer goes in
        // before updateTitle.
        QCOMPARE(calls[4].arguments.dump(),
                 std::string(R"({"title":"Tallyfox","lines":[],"footer":"foot","updateTitle":"Update"})"));
        QVERIFY(calls[5].arguments == Value(false));
    }

    void missingHandlerGivesNothingAndErrorsReachTheCaller()
    {
        FakeChannelHost host;
        MacPlatformService service(host.messenger());
        // An error reply is the one outcome here that throws. A reply of "not implemented" and a
        // channel without a handler both count as no answer.
        host.answer(kPlatform, QStringLiteral("setDockBadge"), Reply::error(QStringLiteral("E"), QStringLiteral("m")));
        QVERIFY_THROWS_EXCEPTION(channel::PlatformException, testkit::await(service.setDockBadge(std::nullopt)));
        host.answer(kPlatform, QStringLiteral("showNotification"), Reply::notImplemented());
        // Returning without an exception is the whole check, as await() passes exceptions on.
        testkit::await(service.showNotification(QStringLiteral("t"), QStringLiteral("b")));

        host.detach(kPlatform);
        testkit::await(service.showNotification(QStringLiteral("t"), QStringLiteral("b")));
        // With nobody to answer, the login item calls give a default status instead of failing.
        QCOMPARE(testkit::await(service.getLoginItem()), LoginItemStatus{});
        QCOMPARE(testkit::await(service.setLoginItemEnabled(true)), LoginItemStatus{});
    }

    void loginItemFlagsCountOnlyTheBooleanTrue()
    {
        FakeChannelHost host;
        MacPlatformService service(host.messenger());
        host.answerValue(kPlatform, QStringLiteral("getLoginItem"),
                         Value::parse(R"({"supported":true,"enabled":"true"})"));
        // The text "true" is not a boolean and requiresApproval is absent; both flags come out
        // false.
        QCOMPARE(testkit::await(service.getLoginItem()), (LoginItemStatus{true, false, false}));
        host.answerValue(kPlatform, QStringLiteral("setLoginItemEnabled"),
                         Value::parse(R"({"supported":true,"enabled":true,"requiresApproval":1})"));
        // The number 1 doesn't count as true either, so requiresApproval stays false while the two
        // real booleans are taken over.
        QCOMPARE(testkit::await(service.setLoginItemEnabled(true)), (LoginItemStatus{true, true, false}));
        QVERIFY(host.callsOf(QStringLiteral("setLoginItemEnabled")).first().arguments == Value(true));
    }

    void hostCallsFeedTheStreams()
    {
        FakeChannelHost host;
        MacPlatformService service(host.messenger());
        QSignalSpy commands(&service, &MacPlatformService::commands);
        QSignalSpy wakes(&service, &MacPlatformService::didWake);

        QCOMPARE(testkit::await(host.sendCommand(QStringLiteral("refresh"))).kind, Reply::Kind::Success);
        // A command without an argument is acknowledged with an empty success but emits nothing,
        // while one with a number instead of a text is answered with an error.
        const Reply missing = testkit::await(host.callLibrary(kPlatform, QStringLiteral("command")));
        QCOMPARE(missing.kind, Reply::Kind::Success);
        QVERIFY(missing.value.is_null());
        const Reply wrong = testkit::await(host.callLibrary(kPlatform, QStringLiteral("command"), Value(5)));
        QCOMPARE(wrong.kind, Reply::Kind::Error);
        QCOMPARE(testkit::await(host.sendDidWake()).kind, Reply::Kind::Success);
        // A method the service doesn't know is still answered with success, and neither signal is
        // emitted.
        QCOMPARE(testkit::await(host.callLibrary(kPlatform, QStringLiteral("other"), Value(1))).kind,
                 Reply::Kind::Success);

        // Of the three commands sent, only the one carrying a text reached the signal.
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands[0][0].toString(), QStringLiteral("refresh"));
        QCOMPARE(wakes.size(), 1);
    }

    void theNewestServiceReceivesTheHostsCalls()
    {
        FakeChannelHost host;
        auto older = std::make_unique<MacPlatformService>(host.messenger());
        // Building a second service on the same messenger takes over the host's calls, so the
        // older one hears nothing from here on.
        MacPlatformService newer(host.messenger());
        QSignalSpy oldSpy(older.get(), &MacPlatformService::didWake);
        QSignalSpy newSpy(&newer, &MacPlatformService::didWake);
        testkit::await(host.sendDidWake());
        QCOMPARE(oldSpy.size(), 0);
        QCOMPARE(newSpy.size(), 1);
        older.reset(); // the older object's end leaves the newer handler in place
        testkit::await(host.sendDidWake());
        // The count would stay at 1 if the older service had removed the handler when it was
        // destroyed.
        QCOMPARE(newSpy.size(), 2);
    }

    void updaterFallbacks_data()
    {
        QTest::addColumn<int>("mode"); // 0 no handler, 1 error, 2 null, 3 not implemented
        QTest::newRow("no handler") << 0;
        QTest::newRow("error reply") << 1;
        QTest::newRow("null reply") << 2;
        QTest::newRow("not implemented") << 3;
    }

    void updaterFallbacks()
    {
        QFETCH(int, mode);
        FakeChannelHost host;
        AppUpdaterService updater(host.messenger());
        // Modes 0 and 2 script the same success without a value; removing the handler is what sets
        // them apart.
        if (mode == 0) host.detach(kUpdater);
        const Reply reply = mode == 1 ? Reply::error(QStringLiteral("E")) : mode == 3 ? Reply::notImplemented()
                                                                                       : Reply::success();
        host.answer(kUpdater, QStringLiteral("getInfo"), reply);
        host.answer(kUpdater, QStringLiteral("checkForUpdates"), reply);
        // All four modes must end alike, as an updater that is not supported. Even an error reply
        // doesn't throw here, unlike setDockBadge() of the platform service.
        const AppUpdateInfo info = testkit::await(updater.getInfo());
        QVERIFY(!info.supported());
        QVERIFY(info.version().isEmpty());
        QCOMPARE(testkit::await(updater.checkForUpdates()), false);
    }

    void updaterAnswers()
    {
        FakeChannelHost host;
        AppUpdaterService updater(host.messenger());
        host.answerValue(kUpdater, QStringLiteral("getInfo"),
                         Value::parse(R"({"supported":true,"version":"1.2.0","build":"7","bundleId":"b"})"));
        host.answerValue(kUpdater, QStringLiteral("checkForUpdates"), Value(true));
        const AppUpdateInfo info = testkit::await(updater.getInfo());
        QVERIFY(info.supported());
        // The display text joins the version "1.2.0" with the build "7" in brackets.
        QCOMPARE(info.displayVersion(), QStringLiteral("1.2.0 (7)"));
        QCOMPARE(testkit::await(updater.checkForUpdates()), true);
    }
};

QTEST_GUILESS_MAIN(TestMacPlatformService)
#include "tst_mac_platform_service.moc"
