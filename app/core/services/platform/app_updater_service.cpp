/*
 * Asks the host about its updater, one channel call per method, and awaits the reply. Failures
 * that mean "no updater here" become ordinary values, so callers need no handling of their own for
 * a missing handler or an error reply.
 */
#include "services/platform/app_updater_service.h"

const QString AppUpdaterService::kChannelName = QStringLiteral("com.morvale.tallyfox/updater");

AppUpdaterService::AppUpdaterService(channel::Messenger *messenger)
    : m_channel(messenger, kChannelName, channel::Side::App)
{
}

QCoro::Task<AppUpdateInfo> AppUpdaterService::getInfo() const
{
    channel::Value reply;
    try {
        auto call = m_channel.invokeMethod(QStringLiteral("getInfo"));
        reply = co_await std::move(call);
    } catch (const channel::MissingPluginException &) {
        co_return AppUpdateInfo::unsupported();
    } catch (const channel::PlatformException &) {
        co_return AppUpdateInfo::unsupported();
    }
    // A null reply is sorted out here, before fromMap has to read it as a map.
    if (reply.is_null()) {
        co_return AppUpdateInfo::unsupported();
    }
    co_return AppUpdateInfo::fromMap(reply);
}

QCoro::Task<bool> AppUpdaterService::checkForUpdates() const
{
    try {
        auto call = m_channel.invokeMethod(QStringLiteral("checkForUpdates"));
        const channel::Value reply = co_await std::move(call);
        // Only the boolean true counts as started; null or another type gives false.
        co_return reply.is_boolean() && reply.get<bool>();
    } catch (const channel::MissingPluginException &) {
        co_return false;
    } catch (const channel::PlatformException &) {
        co_return false;
    }
}
