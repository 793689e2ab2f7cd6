/*
 * Carries calls both ways over the platform channel. Outgoing instance methods pack their
 * arguments into one channel value and go through _invoke, which turns a host without the method
 * into a null reply; setLanguage is static and uses a channel of its own. Incoming calls reach
 * _handleCall, which answers them and raises the signals. The enabled menu commands are the shared
 * state: owners register their sets, and a change sends the whole union again.
 */
#include "services/platform/mac_platform_service.h"

#include "utils/detached.h"

#include <QPointer>

const QString MacPlatformService::kChannelName = QStringLiteral("com.morvale.tallyfox/platform");

LoginItemStatus LoginItemStatus::fromReply(const channel::Value &reply)
{
    // The checks run from the outside in: object, key, type, value. A null reply or one like
    // {"enabled": 1} therefore gives false without reading a value of the wrong type.
    const auto flag = [&reply](const char *key) {
        return reply.is_object() && reply.contains(key) && reply[key].is_boolean() && reply[key].get<bool>();
    };
    return {flag("supported"), flag("enabled"), flag("requiresApproval")};
}

MacPlatformService::MacPlatformService(channel::Messenger *messenger, QObject *parent)
    : QObject(parent), m_channel(messenger, kChannelName, channel::Side::App)
{
    QPointer<MacPlatformService> self(this);
    m_channel.setMethodCallHandler([self](channel::MethodCall call) -> QCoro::Task<channel::Reply> {
        // A call that arrives after this object is gone is answered with plain success. The answer
        // comes from a small coroutine without captures, because captures would live in the
        // temporary lambda and not in the coroutine's frame.
        if (!self) {
            return [](channel::MethodCall) -> QCoro::Task<channel::Reply> { co_return channel::Reply::success(); }(
                std::move(call));
        }
        return self->_handleCall(std::move(call));
    });
}

MacPlatformService::~MacPlatformService() = default;

// The parameters are taken by value so that they live in the coroutine's frame across the wait.
// Only the missing handler is caught; a PlatformException goes on to whoever awaits the task.
QCoro::Task<channel::Value> MacPlatformService::_invoke(QString method, channel::Value argument)
{
    try {
        auto call = m_channel.invokeMethod(method, std::move(argument));
        channel::Value reply = co_await std::move(call);
        co_return reply;
    } catch (const channel::MissingPluginException &) {
        co_return channel::Value();
    }
}

// A "command" without an argument and a method name not listed here both answer success and raise
// no signal; only a command argument that is neither null nor a string gets an error reply.
QCoro::Task<channel::Reply> MacPlatformService::_handleCall(channel::MethodCall call)
{
    if (call.method == QLatin1String("command")) {
        if (call.arguments.is_null()) {
            co_return channel::Reply::success();
        }
        if (!call.arguments.is_string()) {
            co_return channel::Reply::error(QStringLiteral("bad_argument"),
                                            QStringLiteral("command expects a string id"));
        }
        emit commands(QString::fromStdString(call.arguments.get<std::string>()));
    } else if (call.method == QLatin1String("didWake")) {
        emit didWake();
    }
    co_return channel::Reply::success();
}

QCoro::Task<void> MacPlatformService::showNotification(QString title, QString body)
{
    channel::Value args = channel::Value::object();
    args["title"] = title.toStdString();
    args["body"] = body.toStdString();
    auto call = _invoke(QStringLiteral("showNotification"), std::move(args));
    co_await std::move(call);
}

QCoro::Task<void> MacPlatformService::setDockBadge(std::optional<QString> text)
{
    // No text is sent as null, which stays distinct from an empty string.
    channel::Value arg = text ? channel::Value(text->toStdString()) : channel::Value();
    auto call = _invoke(QStringLiteral("setDockBadge"), std::move(arg));
    co_await std::move(call);
}

QCoro::Task<void> MacPlatformService::setStatusSummary(QStringList lines, QString updateTitle,
                                                        std::optional<QString> footer)
{
    channel::Value args = channel::Value::object();
    args["title"] = "Tallyfox";
    channel::Value list = channel::Value::array();
    for (const QString &line : lines) {
        list.push_back(line.toStdString());
    }
    args["lines"] = std::move(list);
    // Without a footer the key is left out of the map and not sent as null.
    if (footer) {
        args["footer"] = footer->toStdString();
    }
    args["updateTitle"] = updateTitle.toStdString();
    auto call = _invoke(QStringLiteral("setStatusSummary"), std::move(args));
    co_await std::move(call);
}

QCoro::Task<void> MacPlatformService::setLanguage(channel::Messenger *messenger, QString languageCode)
{
    // This channel only sends. It sets no call handler, so the one registered by a service object
    // stays in place.
    const channel::MethodChannel platform(messenger, kChannelName, channel::Side::App);
    try {
        auto call = platform.invokeMethod(QStringLiteral("setLanguage"), languageCode.toStdString());
        co_await std::move(call);
    } catch (const channel::MissingPluginException &) {
        // A host without the method keeps its own texts.
    }
}

// Holds at most one entry per owner: a second call replaces the owner's earlier set and does not
// add to it. The pointer is only compared, never dereferenced.
void MacPlatformService::enableCommands(const void *owner, QStringList commandIds)
{
    for (auto &entry : m_enabledCommands) {
        if (entry.first == owner) {
            entry.second = std::move(commandIds);
            syncCommands();
            return;
        }
    }
    m_enabledCommands.emplace_back(owner, std::move(commandIds));
    syncCommands();
}

void MacPlatformService::disableCommands(const void *owner)
{
    for (auto it = m_enabledCommands.begin(); it != m_enabledCommands.end(); ++it) {
        if (it->first == owner) {
            // The erase invalidates the iterator, so the method returns right after the sync. An
            // owner that was never registered sends nothing.
            m_enabledCommands.erase(it);
            syncCommands();
            return;
        }
    }
}

// Keeps the order of first appearance. With {refresh, add} from one owner and {add, export} from
// the next, the result is refresh, add, export; when the first owner leaves, add stays enabled
// through the second.
QStringList MacPlatformService::enabledCommands() const
{
    QStringList all;
    for (const auto &entry : m_enabledCommands) {
        for (const QString &id : entry.second) {
            if (!all.contains(id)) {
                all.append(id);
            }
        }
    }
    return all;
}

void MacPlatformService::syncCommands()
{
    // The full list is sent each time, not a difference, so an empty array goes out when the last
    // owner leaves.
    channel::Value list = channel::Value::array();
    for (const QString &id : enabledCommands()) {
        list.push_back(id.toStdString());
    }
    // Nothing depends on the host's answer to the command list.
    spawnDetached(_invoke(QStringLiteral("setEnabledCommands"), std::move(list)));
}

QCoro::Task<void> MacPlatformService::setStatusItemVisible(bool visible)
{
    auto call = _invoke(QStringLiteral("setStatusItemVisible"), channel::Value(visible));
    co_await std::move(call);
}

QCoro::Task<LoginItemStatus> MacPlatformService::getLoginItem()
{
    // A host without the method gives a null reply, which fromReply reads as all flags false.
    auto call = _invoke(QStringLiteral("getLoginItem"), channel::Value());
    const channel::Value reply = co_await std::move(call);
    co_return LoginItemStatus::fromReply(reply);
}

QCoro::Task<LoginItemStatus> MacPlatformService::setLoginItemEnabled(bool enabled)
{
    // The result is the state the host reports, not the one asked for: after enabling, `enabled`
    // can still be false while `requiresApproval` is true.
    auto call = _invoke(QStringLiteral("setLoginItemEnabled"), channel::Value(enabled));
    const channel::Value reply = co_await std::move(call);
    co_return LoginItemStatus::fromReply(reply);
}
