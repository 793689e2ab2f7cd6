/*
 * Checks the fake host from both ends of a messenger. Calls made through an app-side channel must
 * be recorded and answered from scripted replies, or fail when the channel is detached. In the
 * other direction, commands and wake-ups sent by the host must reach a handler registered on the
 * same messenger.
 */
#include "support/await.h"
#include "support/fake_channel_host.h"

#include <QtTest>

using channel::MethodChannel;
using channel::Reply;
using channel::Side;
using channel::Value;
using testkit::FakeChannelHost;
using testkit::await;

namespace {
// The library's handler of host calls: notes each call and answers none.
QCoro::Task<Reply> noteCall(channel::MethodCall call, QStringList *log)
{
    *log << call.method + QLatin1Char('=') + QString::fromStdString(call.arguments.dump());
    // The parameters live in the coroutine frame, so the handler lambda can return the task
    // without keeping the call itself. This reply is what the host's senders see as Kind::Success.
    co_return Reply::success();
}
}

// Qt Test runs each private slot as a separate test. Every slot builds its own host, so scripts
// and recorded calls do not carry over.
class TestFakeChannelHost : public QObject {
    Q_OBJECT
private slots:
    void recordsCallsAndAnswersFromTheScript()
    {
        FakeChannelHost host;
        MethodChannel platform(host.messenger(), FakeChannelHost::kPlatformChannel, Side::App);
        MethodChannel updater(host.messenger(), FakeChannelHost::kUpdaterChannel, Side::App);
        host.answerValue(FakeChannelHost::kUpdaterChannel, QStringLiteral("getInfo"),
                         Value::parse(R"({"version":"1.0.1","build":"3","bundleId":"com.morvale.tallyfox","supported":false})"));
        // Two replies for one method form a sequence: the first call gets the error, the second
        // gets "not implemented".
        host.answer(FakeChannelHost::kPlatformChannel, QStringLiteral("getLoginItem"), Reply::error(QStringLiteral("E"), QStringLiteral("no")));
        host.answer(FakeChannelHost::kPlatformChannel, QStringLiteral("getLoginItem"), Reply::notImplemented());

        // Nothing was scripted for this method, and the expected answer is a successful null
        // rather than an exception.
        QCOMPARE(await(platform.invokeMethod(QStringLiteral("setDockBadge"), Value("3"))), Value(nullptr));
        const Value info = await(updater.invokeMethod(QStringLiteral("getInfo")));
        QCOMPARE(info["bundleId"], Value("com.morvale.tallyfox"));
        // An error reply surfaces as PlatformException, a "not implemented" reply as
        // MissingPluginException, so the exception type shows which scripted answer was used.
        QVERIFY_THROWS_EXCEPTION(channel::PlatformException, await(platform.invokeMethod(QStringLiteral("getLoginItem"))));
        // The last scripted reply repeats.
        QVERIFY_THROWS_EXCEPTION(channel::MissingPluginException, await(platform.invokeMethod(QStringLiteral("getLoginItem"))));
        QVERIFY_THROWS_EXCEPTION(channel::MissingPluginException, await(platform.invokeMethod(QStringLiteral("getLoginItem"))));

        const auto calls = host.calls();
        // One setDockBadge, one getInfo and three getLoginItem calls make five: calls answered
        // with a failure are recorded as well.
        QCOMPARE(calls.size(), 5);
        QCOMPARE(calls.at(0).channel, FakeChannelHost::kPlatformChannel);
        QCOMPARE(calls.at(0).method, QStringLiteral("setDockBadge"));
        QCOMPARE(calls.at(0).arguments, Value("3"));
        QCOMPARE(calls.at(1).channel, FakeChannelHost::kUpdaterChannel);
        QCOMPARE(host.callsOf(QStringLiteral("getLoginItem")).size(), 3);
    }

    void detachedChannelHasNoHandler()
    {
        FakeChannelHost host;
        MethodChannel updater(host.messenger(), FakeChannelHost::kUpdaterChannel, Side::App);
        host.detach(FakeChannelHost::kUpdaterChannel);
        QVERIFY_THROWS_EXCEPTION(channel::MissingPluginException, await(updater.invokeMethod(QStringLiteral("getInfo"))));
        // A call on a detached channel does not reach the host's record, unlike one that is
        // scripted to fail.
        QVERIFY(host.calls().isEmpty());
        host.attach(FakeChannelHost::kUpdaterChannel);
        // After reattaching, an unscripted method gets the default null answer again.
        QCOMPARE(await(updater.invokeMethod(QStringLiteral("checkForUpdates"))), Value(nullptr));
    }

    void sendsCommandsAndWakeUpsToTheLibrary()
    {
        // The messenger is declared first because the host and the channel both hold its address,
        // and locals are destroyed in reverse order.
        channel::Messenger messenger;
        FakeChannelHost host(&messenger);
        // Nothing listens yet: the host's call is not implemented.
        QCOMPARE(await(host.sendDidWake()).kind, Reply::Kind::NotImplemented);

        QStringList log;
        MethodChannel platform(&messenger, FakeChannelHost::kPlatformChannel, Side::App);
        // The lambda passes a pointer to the log, so the log has to outlive the channel's use of
        // this handler.
        platform.setMethodCallHandler([&log](channel::MethodCall call) { return noteCall(std::move(call), &log); });
        QCOMPARE(await(host.sendCommand(QStringLiteral("dashboard"))).kind, Reply::Kind::Success);
        QCOMPARE(await(host.sendDidWake()).kind, Reply::Kind::Success);
        // Arguments are logged as JSON text, hence the quotes around dashboard and the bare null
        // for the wake-up. The earlier wake-up is absent because no handler was registered then.
        QCOMPARE(log, (QStringList{R"(command="dashboard")", "didWake=null"}));
    }
};

QTEST_MAIN(TestFakeChannelHost)
#include "tst_fake_channel_host.moc"
