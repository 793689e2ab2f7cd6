// store_http::unlessCancelled over work that ends on a real timer of the event loop (the waits of
// the Google Play transport in the running application): the caller gets the work's value or
// error when it ends, and a cancel ends the wait at once while the work runs on to its end.
#include "services/stores/store_http.h"
#include "utils/detached.h"
#include "utils/time_source.h"

#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

enum class Ending { value, error };

// Sleeps on the system clock's timer, then answers or fails.
QCoro::Task<int> afterTimer(std::chrono::milliseconds delay, Ending ending, bool *ended)
{
    SystemTimeSource clock;
    auto sleep = clock.sleep(delay);
    co_await std::move(sleep);
    *ended = true;
    if (ending == Ending::error) throw std::runtime_error("store failed");
    co_return 7;
}

QCoro::Task<void> voidAfterTimer(std::chrono::milliseconds delay, bool *ended)
{
    SystemTimeSource clock;
    auto sleep = clock.sleep(delay);
    co_await std::move(sleep);
    *ended = true;
}

struct Outcome {
    bool done = false;
    std::optional<int> value;
    QString error;
    bool cancelled = false;
};

QCoro::Task<void> awaitInto(QCoro::Task<int> task, std::shared_ptr<store_http::Cancel> cancel, Outcome *out)
{
    try {
        auto wait = store_http::unlessCancelled(std::move(task), std::move(cancel));
        out->value = co_await std::move(wait);
    } catch (const store_http::CancelledError &) {
        out->cancelled = true;
    } catch (const std::exception &e) {
        out->error = QString::fromUtf8(e.what());
    }
    out->done = true;
}

} // namespace

class TestStoreWait : public QObject {
    Q_OBJECT

private slots:
    void endsWithTheWork_data()
    {
        QTest::addColumn<bool>("withCancel");
        QTest::addColumn<int>("ending");
        QTest::newRow("value, cancellable") << true << int(Ending::value);
        QTest::newRow("error, cancellable") << true << int(Ending::error);
        QTest::newRow("value, no cancel") << false << int(Ending::value);
    }

    void endsWithTheWork()
    {
        QFETCH(bool, withCancel);
        QFETCH(int, ending);
        bool ended = false;
        Outcome out;
        const auto cancel = withCancel ? std::make_shared<store_http::Cancel>() : nullptr;
        spawnDetached(awaitInto(afterTimer(20ms, Ending(ending), &ended), cancel, &out));
        QVERIFY(!out.done);
        QTRY_VERIFY_WITH_TIMEOUT(out.done, 10000);
        QVERIFY(ended);
        QVERIFY(!out.cancelled);
        if (Ending(ending) == Ending::value) {
            QCOMPARE(out.value, std::optional<int>(7));
        } else {
            QCOMPARE(out.error, QStringLiteral("store failed"));
        }
    }

    void voidWorkEndsOnItsTimer()
    {
        bool ended = false;
        bool done = false;
        const auto cancel = std::make_shared<store_http::Cancel>();
        spawnDetached([](QCoro::Task<void> wait, bool *d) -> QCoro::Task<void> {
            co_await std::move(wait);
            *d = true;
        }(store_http::unlessCancelled(voidAfterTimer(20ms, &ended), cancel), &done));
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(ended);
    }

    void cancelEndsTheWaitBeforeTheWork()
    {
        bool ended = false;
        Outcome out;
        const auto cancel = std::make_shared<store_http::Cancel>();
        spawnDetached(awaitInto(afterTimer(300ms, Ending::value, &ended), cancel, &out));
        QTest::qWait(20);
        QVERIFY(!out.done);
        cancel->cancel();
        QVERIFY(!out.done); // not from inside cancel()
        QTRY_VERIFY_WITH_TIMEOUT(out.done, 10000);
        QVERIFY(out.cancelled);
        QVERIFY(!ended);
        // The work runs on to its end unawaited.
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
    }
};

QTEST_GUILESS_MAIN(TestStoreWait)
#include "tst_store_wait.moc"
