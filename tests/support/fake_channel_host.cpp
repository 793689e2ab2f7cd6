/*
 * Plays the host side of two method channels: calls sent to it are recorded and answered from a
 * script, and it can send calls the other way. attach installs one handler per channel, which logs
 * the call and asks replyFor for the answer; answer() fills the script that replyFor reads.
 * sendCommand and sendDidWake go out through callLibrary.
 */
#include "support/fake_channel_host.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace testkit {

namespace {
QCoro::Task<channel::Reply> ready(channel::Reply reply) { co_return reply; }
}

const QString FakeChannelHost::kPlatformChannel = QStringLiteral("com.morvale.tallyfox/platform");
const QString FakeChannelHost::kUpdaterChannel = QStringLiteral("com.morvale.tallyfox/updater");

FakeChannelHost::FakeChannelHost(channel::Messenger *messenger, QObject *parent)
    : QObject(parent), m_messenger(messenger ? messenger : new channel::Messenger(this))
{
    attach(kPlatformChannel);
    attach(kUpdaterChannel);
}

// The handlers capture this, so a messenger that outlives the host must drop them. One the host
// made itself is its child and is destroyed with it.
FakeChannelHost::~FakeChannelHost()
{
    if (m_messenger && m_messenger->parent() != this) {
        m_messenger->setHandler(channel::Side::Host, kPlatformChannel, {});
        m_messenger->setHandler(channel::Side::Host, kUpdaterChannel, {});
    }
}

void FakeChannelHost::answer(const QString &channelName, const QString &method, channel::Reply reply)
{
    m_script[{channelName, method}].push_back(std::move(reply));
}

void FakeChannelHost::detach(const QString &channelName)
{
    if (m_messenger) m_messenger->setHandler(channel::Side::Host, channelName, {});
}

void FakeChannelHost::attach(const QString &channelName)
{
    if (!m_messenger) return;
    m_messenger->setHandler(channel::Side::Host, channelName, [this, channelName](channel::MethodCall call) {
        Call recorded{channelName, call.method, call.arguments};
        // Recorded before the reply is chosen, so calls without a scripted answer are logged too.
        m_calls.append(recorded);
        channel::Reply reply = replyFor(recorded);
        return ready(std::move(reply));
    });
}

// Replies are used up in order except the last, which stays: after scripting A and B, three calls
// get A, B and B. A method without a script gets the default.
channel::Reply FakeChannelHost::replyFor(const Call &call)
{
    auto it = m_script.find({call.channel, call.method});
    if (it == m_script.end() || it->second.empty()) return m_default;
    if (it->second.size() > 1) {
        channel::Reply reply = std::move(it->second.front());
        it->second.pop_front();
        return reply;
    }
    return it->second.front();
}

QList<FakeChannelHost::Call> FakeChannelHost::callsOf(const QString &method) const
{
    QList<Call> out;
    for (const auto &c : m_calls) {
        if (c.method == method) out << c;
    }
    return out;
}

// count is compared with all calls recorded so far, not just new ones. The final comparison
// decides, so a call from the last round counts even when time has run out.
bool FakeChannelHost::waitForCalls(int count, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    while (m_calls.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return m_calls.size() >= count;
}

QCoro::Task<channel::Reply> FakeChannelHost::callLibrary(QString channelName, QString method, channel::Value arguments)
{
    if (!m_messenger) co_return channel::Reply::notImplemented();
    auto pending = m_messenger->send(channel::Side::Host, std::move(channelName),
                                     channel::MethodCall{std::move(method), std::move(arguments)});
    co_return co_await std::move(pending);
}

QCoro::Task<channel::Reply> FakeChannelHost::sendCommand(QString commandId)
{
    return callLibrary(kPlatformChannel, QStringLiteral("command"), channel::Value(commandId.toStdString()));
}

QCoro::Task<channel::Reply> FakeChannelHost::sendDidWake()
{
    return callLibrary(kPlatformChannel, QStringLiteral("didWake"));
}

} // namespace testkit
