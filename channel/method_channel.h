#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace channel {

// The values a channel carries: null, bool, integer, real, string, list and string-keyed map
// with ordered keys. They are copied across, never shared.
using Value = nlohmann::ordered_json;

// Copies a value across the channel boundary, refusing kinds the codec does not carry
// (binary blobs, discarded values).
Value encodeValue(const Value &value);

struct MethodCall {
    QString method;
    Value arguments;
};

// Exactly one of these answers every call.
struct Reply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::Success;
    Value value;            // Success
    QString errorCode;      // Error
    QString errorMessage;   // Error
    Value errorDetails;     // Error

    static Reply success(Value v = nullptr) { return {Kind::Success, std::move(v), {}, {}, nullptr}; }
    static Reply error(QString code, QString message = {}, Value details = nullptr)
    {
        return {Kind::Error, nullptr, std::move(code), std::move(message), std::move(details)};
    }
    static Reply notImplemented() { return {Kind::NotImplemented, nullptr, {}, {}, nullptr}; }
};

// Thrown by invoke() for an error reply.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message, Value details = nullptr)
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
          code(std::move(code)), message(std::move(message)), details(std::move(details)) {}
    QString code;
    QString message;
    Value details;
};

// Thrown by invoke() when the other side has no handler or does not implement the method.
class MissingPluginException : public std::runtime_error {
public:
    explicit MissingPluginException(const QString &what) : std::runtime_error(what.toStdString()) {}
};

using Handler = std::function<QCoro::Task<Reply>(MethodCall call)>;

// A reply that is there at once, for handlers that answer without waiting.
QCoro::Task<Reply> readyReply(Reply reply);

// The two ends of the process: the host (native side) and the application library.
enum class Side { Host, App };

// The in-process messenger both ends share. One instance lives in the host and is handed to the
// application library at start; calls are delivered on the next turn of the event loop.
class Messenger : public QObject {
    Q_OBJECT
public:
    explicit Messenger(QObject *parent = nullptr);

    // Installs (or, with an empty handler, removes) the handler that answers calls made from
    // the other side on the named channel.
    void setHandler(Side side, const QString &channelName, Handler handler);
    bool hasHandler(Side side, const QString &channelName) const;

    // Sends a call from `from` to the other side and resolves with its one reply.
    QCoro::Task<Reply> send(Side from, QString channelName, MethodCall call);

private:
    std::map<std::pair<int, QString>, std::shared_ptr<Handler>> m_handlers;
};

// One named channel seen from one side.
class MethodChannel {
public:
    MethodChannel(Messenger *messenger, QString name, Side side);

    const QString &name() const { return m_name; }

    // Calls the method on the other side. Returns the reply value; throws PlatformException for
    // an error reply and MissingPluginException when there is no handler or the method is not
    // implemented.
    QCoro::Task<Value> invokeMethod(QString method, Value arguments = nullptr) const;

    // Answers calls from the other side; an empty handler removes it.
    void setMethodCallHandler(Handler handler) const;

private:
    QPointer<Messenger> m_messenger;
    QString m_name;
    Side m_side;
};

// Lenient readers of call arguments: a value of the wrong kind counts as the default, with no
// loose conversion (the text "true" is not a boolean, 1 is not true, 2.0 is not an integer).
namespace args {
bool boolOr(const Value &v, bool fallback);
std::optional<QString> string(const Value &v);
QString stringOr(const Value &v, const QString &fallback);
std::optional<qint64> integer(const Value &v);
// A list of strings; anything else (or a list with a non-string entry) counts as empty.
QStringList stringList(const Value &v);
// A map; anything else counts as the empty map.
Value map(const Value &v);
}

} // namespace channel
