#pragma once

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <memory>

namespace testkit {

// Lends objects a fixture owns to code that takes shared pointers (a screen's state machine, and
// the tasks it starts on copies of them, which may go on after the screen is gone). Every lent
// pointer shares this lease, so the owner can tell whether one is still held and let its holders
// end before it frees what they point to.
class Lease {
public:
    template <typename T>
    std::shared_ptr<T> lend(const std::unique_ptr<T> &owner) const
    {
        return std::shared_ptr<T>(m_token, owner.get());
    }

    bool held() const { return m_token.use_count() > 1; }

    // Processes events until no lent pointer is held; false when one still is after `limit`.
    bool waitUntilReturned(std::chrono::milliseconds limit) const
    {
        if (!held()) return true;
        QEventLoop loop;
        QTimer poll;
        QTimer guard;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!held()) loop.quit();
        });
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(5);
        guard.start(limit);
        loop.exec();
        return !held();
    }

private:
    std::shared_ptr<const bool> m_token = std::make_shared<const bool>(true);
};

} // namespace testkit
