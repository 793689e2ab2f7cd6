#pragma once

#include "channel/method_channel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <deque>
#include <map>

namespace testkit {

// Stands in for the host executable's end of the two method channels
// ("com.morvale.tallyfox/platform" and "com.morvale.tallyfox/updater"). It records every call the
// application library makes and answers from a script: per channel and method a list of
// replies used in order (the last one repeats), else the default reply (success without a value).
// It can also call the library, as the host does with "command" and "didWake".
class FakeChannelHost : public QObject {
public:
    static const QString kPlatformChannel;
    static const QString kUpdaterChannel;

    struct Call {
        QString channel;
        QString method;
        channel::Value arguments;
    };

    // Without a messenger the fake makes (and owns) its own.
    explicit FakeChannelHost(channel::Messenger *messenger = nullptr, QObject *parent = nullptr);
    ~FakeChannelHost() override;

    channel::Messenger *messenger() const { return m_messenger; }

    void answer(const QString &channelName, const QString &method, channel::Reply reply);
    void answerValue(const QString &channelName, const QString &method, channel::Value value)
    {
        answer(channelName, method, channel::Reply::success(std::move(value)));
    }
    void setDefaultReply(channel::Reply reply) { m_default = std::move(reply); }
    // Removes the host's handler of a channel (the library then sees no handler) or puts it back.
    void detach(const QString &channelName);
    void attach(const QString &channelName);

    QList<Call> calls() const { return m_calls; }
    // The calls of one method, in order.
    QList<Call> callsOf(const QString &method) const;
    void clearCalls() { m_calls.clear(); }
    bool waitForCalls(int count, std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Calls the library's end of a channel and resolves with its reply.
    QCoro::Task<channel::Reply> callLibrary(QString channelName, QString method, channel::Value arguments = nullptr);
    QCoro::Task<channel::Reply> sendCommand(QString commandId);
    QCoro::Task<channel::Reply> sendDidWake();

private:
    channel::Reply replyFor(const Call &call);

    QPointer<channel::Messenger> m_messenger;
    channel::Reply m_default = channel::Reply::success();
    std::map<std::pair<QString, QString>, std::deque<channel::Reply>> m_script;
    QList<Call> m_calls;
};

} // namespace testkit
