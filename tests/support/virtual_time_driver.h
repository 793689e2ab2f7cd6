#pragma once

#include "support/virtual_clock.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace testkit {

// A network reply below the application object or one of the roots has not finished, or a thread
// of the global pool is still working (large answers are read there, off the event loop's thread),
// or a job handed to one of the application's own worker threads (the sync queue's file) has not.
bool workInFlight(const QList<QPointer<QObject>> &roots);

// Runs code that mixes virtual time with real loopback I/O: while started, it moves the virtual
// clock to the next sleeper's deadline whenever no network reply is in flight and the event loop
// has turned a few times with nothing to do, so pauses of minutes pass at once while every
// request still completes in real time. Replies are looked for below the application object and
// the given roots (objects without a parent that own network managers).
class VirtualTimeDriver : public QObject {
public:
    explicit VirtualTimeDriver(VirtualClock &clock, QList<QObject *> roots = {}, QObject *parent = nullptr);

    void addRoot(QObject *root) { m_roots.append(root); }

    // Advances only up to this monotonic time (none: no bound).
    void setLimit(std::optional<std::int64_t> monotonicMillis) { m_limit = monotonicMillis; }
    void start();
    void stop();

    // A network reply below the roots has not finished, or pool or worker-thread work is running.
    bool workInFlight() const;
    // Nothing in flight and the loop idle for a few turns, with no deadline left within the bound.
    bool settled() const { return m_settled; }

    // Runs the event loop until `done` holds, advancing at most `span` of virtual time; gives
    // `done()` at the end (also when the real-time guard ran out first).
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds span,
                  std::chrono::milliseconds guard = std::chrono::seconds(30));
    // Lets `span` of virtual time pass, with every request it starts answered.
    void runFor(std::chrono::milliseconds span, std::chrono::milliseconds guard = std::chrono::seconds(30));

    // Turns of an idle loop before the clock moves.
    int idleTurns = 3;
    // While work is in flight the clock still moves, as fast as real time, so that the time limit
    // of an answer that hangs or trickles runs out as it would in real time. Off by default: the
    // virtual times a test reads then do not depend on how long its requests took for real.
    bool keepUpWithRealTime = false;

private:
    void tick();

    VirtualClock &m_clock;
    QList<QPointer<QObject>> m_roots;
    QTimer m_timer;
    QElapsedTimer m_real; // real time since the last tick
    std::optional<std::int64_t> m_limit;
    int m_idle = 0;
    bool m_settled = false;
};

} // namespace testkit
