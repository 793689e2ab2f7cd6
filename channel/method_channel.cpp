/*
 * Carries named method calls between the two sides of one process and brings back a single reply.
 * invokeMethod hands the call to send, which copies the arguments, waits one turn of the event
 * loop, runs the handler registered for the opposite side and copies its reply value. Inside the
 * messenger failures travel as Reply values; invokeMethod turns them into exceptions for the
 * caller. The readers in args let a handler take its arguments apart with defaults for the wrong
 * kinds.
 */
#include "channel/method_channel.h"

#include "app/core/utils/timer_wait.h"

#include <QTimer>

namespace channel {

// Rebuilds lists and maps element by element, so one refused value at any depth throws and fails
// the whole copy.
Value encodeValue(const Value &value)
{
    switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::boolean:
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
    case Value::value_t::string:
        return value;
    case Value::value_t::array: {
        Value out = Value::array();
        for (const auto &item : value) {
            out.push_back(encodeValue(item));
        }
        return out;
    }
    case Value::value_t::object: {
        Value out = Value::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            out[it.key()] = encodeValue(it.value());
        }
        return out;
    }
    default:
        throw std::invalid_argument("channel values must be null, bool, number, string, list or map");
    }
}

QCoro::Task<Reply> readyReply(Reply reply)
{
    co_return reply;
}

Messenger::Messenger(QObject *parent) : QObject(parent) {}

void Messenger::setHandler(Side side, const QString &channelName, Handler handler)
{
    // The key holds the side that answers, not the side that calls; send looks it up with the
    // opposite of its own from. A second handler for the same key replaces the first.
    const auto key = std::make_pair(static_cast<int>(side), channelName);
    if (handler) {
        m_handlers[key] = std::make_shared<Handler>(std::move(handler));
    } else {
        m_handlers.erase(key);
    }
}

bool Messenger::hasHandler(Side side, const QString &channelName) const
{
    return m_handlers.count(std::make_pair(static_cast<int>(side), channelName)) > 0;
}

QCoro::Task<Reply> Messenger::send(Side from, QString channelName, MethodCall call)
{
    // A call from Host looks for a handler set with Side::App, and the reverse.
    const Side to = from == Side::Host ? Side::App : Side::Host;
    Value arguments;
    try {
        // The arguments are checked before the wait, so a bad value is answered at once and
        // reaches no handler.
        arguments = encodeValue(call.arguments);
    } catch (const std::exception &e) {
        co_return Reply::error(QStringLiteral("invalid-argument"), QString::fromUtf8(e.what()));
    }

    // Deliver on the next turn of the event loop, as a platform channel would.
    QPointer<Messenger> self(this);
    // The turn also ends when the messenger goes (no later turn may come to resume the call).
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    TimerWait wait{&turn, this}; // named: no temporary in co_await
    co_await wait;
    // The messenger may have been deleted during the wait, so from here on members are reached
    // through self, not this.
    if (!self) {
        co_return Reply::notImplemented();
    }

    // Looking up after the wait means that a handler installed or removed in the meantime counts
    // for this call.
    const auto it = self->m_handlers.find(std::make_pair(static_cast<int>(to), channelName));
    if (it == self->m_handlers.end()) {
        co_return Reply::notImplemented();
    }
    // Keep the handler alive even if it replaces itself while running.
    std::shared_ptr<Handler> handler = it->second;
    Reply reply;
    // Whatever the handler throws, at the call or while it is awaited, becomes an error reply.
    // PlatformException comes first because it is also a std::exception and would otherwise lose
    // its code and details.
    try {
        MethodCall delivered{call.method, std::move(arguments)};
        auto pending = (*handler)(std::move(delivered));
        reply = co_await std::move(pending);
    } catch (const PlatformException &e) {
        reply = Reply::error(e.code, e.message, e.details);
    } catch (const std::exception &e) {
        reply = Reply::error(QStringLiteral("error"), QString::fromUtf8(e.what()));
    } catch (...) {
        reply = Reply::error(QStringLiteral("error"), QStringLiteral("unknown error"));
    }
    // Only a success value is checked on the way back; error details pass as they are.
    if (reply.kind == Reply::Kind::Success) {
        try {
            reply.value = encodeValue(reply.value);
        } catch (const std::exception &e) {
            reply = Reply::error(QStringLiteral("invalid-reply"), QString::fromUtf8(e.what()));
        }
    }
    co_return reply;
}

MethodChannel::MethodChannel(Messenger *messenger, QString name, Side side)
    : m_messenger(messenger), m_name(std::move(name)), m_side(side) {}

QCoro::Task<Value> MethodChannel::invokeMethod(QString method, Value arguments) const
{
    if (!m_messenger) {
        throw MissingPluginException(QStringLiteral("No messenger for channel %1").arg(m_name));
    }
    // The channel may be a temporary that is gone when the reply arrives, so the code after
    // co_await uses only this copy and the by-value parameters, no members.
    const QString name = m_name;
    MethodCall call{method, std::move(arguments)};
    auto pending = m_messenger->send(m_side, name, std::move(call));
    Reply reply = co_await std::move(pending);
    switch (reply.kind) {
    case Reply::Kind::Success:
        co_return reply.value;
    case Reply::Kind::Error:
        throw PlatformException(reply.errorCode, reply.errorMessage, reply.errorDetails);
    case Reply::Kind::NotImplemented:
        break;
    }
    throw MissingPluginException(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, name));
}

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    // Without a messenger this does nothing, whereas invokeMethod throws.
    if (m_messenger) {
        m_messenger->setHandler(m_side, m_name, std::move(handler));
    }
}

namespace args {

bool boolOr(const Value &v, bool fallback) { return v.is_boolean() ? v.get<bool>() : fallback; }

std::optional<QString> string(const Value &v)
{
    if (!v.is_string()) return std::nullopt;
    return QString::fromStdString(v.get<std::string>());
}

QString stringOr(const Value &v, const QString &fallback) { return string(v).value_or(fallback); }

std::optional<qint64> integer(const Value &v)
{
    // Signed and unsigned JSON integers both pass this test; 7 is read, 7.0 gives nullopt.
    if (v.is_number_integer()) return v.get<qint64>();
    return std::nullopt;
}

QStringList stringList(const Value &v)
{
    QStringList out;
    if (!v.is_array()) return out;
    for (const auto &item : v) {
        // One wrong entry drops those already collected: a, 1, b gives an empty list, not just a.
        if (!item.is_string()) return {};
        out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

Value map(const Value &v) { return v.is_object() ? v : Value::object(); }

} // namespace args

} // namespace channel
