#include "host/host_runner.h"

#include "app/ui/main.h"
#include "channel/method_channel.h"
#include "host/main_window.h"

namespace {
const QString kUpdaterChannel = QStringLiteral("com.morvale.tallyfox/updater");
}

HostRunner::HostRunner(QObject *parent)
    : QObject(parent), m_messenger(new channel::Messenger(this)), m_window(std::make_unique<MainWindow>())
{
}

HostRunner::~HostRunner() = default;

void HostRunner::attachUpdaterChannel()
{
    // This build has no software updater: report the version and that updates are unsupported.
    channel::MethodChannel updater(m_messenger, kUpdaterChannel, channel::Side::Host);
    updater.setMethodCallHandler([](channel::MethodCall call) -> QCoro::Task<channel::Reply> {
        if (call.method == QLatin1String("getInfo")) {
            channel::Value info = channel::Value::object();
            info["version"] = TALLYFOX_VERSION;
            info["build"] = TALLYFOX_BUILD_NUMBER;
            info["bundleId"] = TALLYFOX_APP_ID;
            info["supported"] = false;
            co_return channel::Reply::success(std::move(info));
        }
        if (call.method == QLatin1String("checkForUpdates")) {
            co_return channel::Reply::success(false);
        }
        co_return channel::Reply::notImplemented();
    });
}

void HostRunner::start()
{
    attachUpdaterChannel();
    startApp(AppStartContext{m_window.get(), m_messenger});
    m_window->show();
}
