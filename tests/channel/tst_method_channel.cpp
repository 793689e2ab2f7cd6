/*
 * Checks what a caller on one side of a method channel sees of the handler on the other. Each
 * channel test builds its own Messenger, joins a Host and an App end to it under a shared name,
 * and awaits the calls. A handler's Reply comes back as a value or as an exception:
 * MissingPluginException when nobody answers, PlatformException when the handler fails. The last
 * test covers the helpers that read call arguments.
 */
#include "channel/method_channel.h"
#include "support/await.h"

#include <QCoro/QCoroTask>
#include <QtTest>

using channel::MethodChannel;
using channel::Reply;
using channel::Side;
using channel::Value;

using testkit::await;

namespace {
const QString kName = QStringLiteral("com.morvale.tallyfox/platform");
}

class TestMethodChannel : public QObject {
    Q_OBJECT
private slots:
    void valuesAreCopiedWithKindsAndKeyOrder()
    {
        channel::Messenger messenger;
        MethodChannel host(&messenger, kName, Side::Host);
        MethodChannel app(&messenger, kName, Side::App);
        host.setMethodCallHandler([](channel::MethodCall call) -> QCoro::Task<Reply> {
            co_return Reply::success(call.arguments);
        });
        // The keys are deliberately out of alphabetical order and 2.0 is a whole number written as
        // a float, so sorting keys or normalising numbers on the way would show.
        Value sent = Value::parse(R"({"zeta":1,"alpha":2.0,"list":[null,true,"x",3],"m":{"b":1,"a":2}})");
        Value back = await(app.invokeMethod(QStringLiteral("echo"), sent));
        // Comparing the text catches a changed key order and a 2.0 that came back as 2.
        QCOMPARE(QString::fromStdString(back.dump()), QString::fromStdString(sent.dump()));
        QVERIFY(back["alpha"].is_number_float());
        QVERIFY(back["zeta"].is_number_integer());
        QCOMPARE(QString::fromStdString(back.begin().key()), QStringLiteral("zeta"));
    }

    void unknownMethodAndMissingHandlerAreNotImplemented()
    {
        channel::Messenger messenger;
        MethodChannel app(&messenger, kName, Side::App);
        // No Host end exists yet. The caller gets the same exception as for a handler that replies
        // notImplemented, so it can't tell the two cases apart.
        QVERIFY_THROWS_EXCEPTION(channel::MissingPluginException, await(app.invokeMethod(QStringLiteral("anything"))));

        MethodChannel host(&messenger, kName, Side::Host);
        host.setMethodCallHandler([](channel::MethodCall call) -> QCoro::Task<Reply> {
            if (call.method == QLatin1String("known")) co_return Reply::success(true);
            co_return Reply::notImplemented();
        });
        QCOMPARE(await(app.invokeMethod(QStringLiteral("known"))), Value(true));
        QVERIFY_THROWS_EXCEPTION(channel::MissingPluginException, await(app.invokeMethod(QStringLiteral("unknown"))));
        // A handler on the calling side does not answer its own calls.
        MethodChannel otherApp(&messenger, QStringLiteral("other"), Side::App);
        // This is the sole end on the name "other" and it has a handler, yet its own call must
        // still find nobody on the Host side.
        otherApp.setMethodCallHandler([](channel::MethodCall) -> QCoro::Task<Reply> { co_return Reply::success(1); });
        QVERIFY_THROWS_EXCEPTION(channel::MissingPluginException, await(otherApp.invokeMethod(QStringLiteral("x"))));
    }

    void errorsAndThrowingHandlersGiveExactlyOneErrorReply()
    {
        channel::Messenger messenger;
        MethodChannel host(&messenger, kName, Side::Host);
        MethodChannel app(&messenger, kName, Side::App);
        int calls = 0;
        host.setMethodCallHandler([&calls](channel::MethodCall call) -> QCoro::Task<Reply> {
            ++calls;
            if (call.method == QLatin1String("fail")) co_return Reply::error(QStringLiteral("E1"), QStringLiteral("bad"));
            // Throws instead of replying. The channel has to turn this into a PlatformException
            // carrying the text "boom"; a bare runtime_error reaching the caller would miss the
            // catch below.
            throw std::runtime_error("boom");
        });
        try {
            await(app.invokeMethod(QStringLiteral("fail")));
            // Without this line a call that returned normally would skip the catch and the test
            // would pass.
            QFAIL("expected an error");
        } catch (const channel::PlatformException &e) {
            QCOMPARE(e.code, QStringLiteral("E1"));
            QCOMPARE(e.message, QStringLiteral("bad"));
        }
        try {
            await(app.invokeMethod(QStringLiteral("throws")));
            QFAIL("expected an error");
        } catch (const channel::PlatformException &e) {
            QCOMPARE(e.message, QStringLiteral("boom"));
        }
        // One run for "fail" and one for "throws": neither failure made the channel call the
        // handler again.
        QCOMPARE(calls, 2);
    }

    void callsArriveOnALaterTurnAndHandlersCanBeReplaced()
    {
        channel::Messenger messenger;
        MethodChannel host(&messenger, kName, Side::Host);
        MethodChannel app(&messenger, kName, Side::App);
        QStringList seen;
        app.setMethodCallHandler([&seen](channel::MethodCall call) -> QCoro::Task<Reply> {
            seen << QStringLiteral("old:") + call.method;
            co_return Reply::success();
        });
        // The call is started but not awaited, so the next line can check that the handler has not
        // run inside invokeMethod.
        auto pending = host.invokeMethod(QStringLiteral("command"), "dashboard");
        QVERIFY(seen.isEmpty()); // not re-entered synchronously
        await(std::move(pending));
        // Setting a handler again replaces the old one. If both stayed active, seen would also
        // hold "old:didWake".
        app.setMethodCallHandler([&seen](channel::MethodCall call) -> QCoro::Task<Reply> {
            seen << QStringLiteral("new:") + call.method;
            co_return Reply::success();
        });
        await(host.invokeMethod(QStringLiteral("didWake")));
        QCOMPARE(seen, (QStringList{QStringLiteral("old:command"), QStringLiteral("new:didWake")}));
    }

    void argumentReaders_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("boolOrFalse");
        // The two bool columns hold the result for each fallback. A value that isn't a bool
        // returns the fallback itself, so its row reads false, true; a real true gives true in
        // both.
        QTest::addColumn<bool>("boolOrTrue");
        QTest::addColumn<QStringList>("strings");
        QTest::addColumn<bool>("isMap");
        QTest::newRow("true") << "true" << true << true << QStringList{} << false;
        QTest::newRow("text true is no bool") << "\"true\"" << false << true << QStringList{} << false;
        QTest::newRow("one is no bool") << "1" << false << true << QStringList{} << false;
        QTest::newRow("null") << "null" << false << true << QStringList{} << false;
        QTest::newRow("string list") << R"(["a","b","a"])" << false << true << QStringList{"a", "b", "a"} << false;
        // One element of the wrong kind empties the whole result; the "a" is not kept.
        QTest::newRow("mixed list counts as empty") << R"(["a",1])" << false << true << QStringList{} << false;
        QTest::newRow("map") << R"({"a":1})" << false << true << QStringList{} << true;
    }
    void argumentReaders()
    {
        QFETCH(QString, json);
        QFETCH(bool, boolOrFalse);
        QFETCH(bool, boolOrTrue);
        QFETCH(QStringList, strings);
        QFETCH(bool, isMap);
        const Value v = Value::parse(json.toStdString());
        QCOMPARE(channel::args::boolOr(v, false), boolOrFalse);
        QCOMPARE(channel::args::boolOr(v, true), boolOrTrue);
        QCOMPARE(channel::args::stringList(v), strings);
        // A value that isn't a map has to come back as an empty object, not as null, which is why
        // both emptiness and kind are checked.
        QCOMPARE(channel::args::map(v).empty(), !isMap);
        QVERIFY(channel::args::map(v).is_object());
        // A float is refused even when it is whole: 2.0 gives no value, while 2 gives 2.
        QCOMPARE(channel::args::integer(Value::parse("2.0")).has_value(), false);
        QCOMPARE(channel::args::integer(Value::parse("2")).value(), 2);
    }
};

QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"
