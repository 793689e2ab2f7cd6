#pragma once

// Small fixtures shared by the host's tests: the library's end of the platform channel as a
// recorder, and a bridge environment that touches nothing of the user's.

#include "channel/method_channel.h"
#include "host/autostart_entry.h"
#include "host/mac_platform.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QTemporaryDir>

namespace hostkit {

// Records the calls the host makes to the library on the platform channel.
class LibraryEnd : public QObject {
public:
    struct Call {
        QString method;
        channel::Value argument;
    };
    explicit LibraryEnd(channel::Messenger *messenger) : m_channel(messenger, MacPlatform::kChannelName, channel::Side::App)
    {
        m_channel.setMethodCallHandler([this](channel::MethodCall call) -> QCoro::Task<channel::Reply> {
            calls.append({call.method, call.arguments});
            return answer();
        });
    }
    QList<Call> calls;
    QStringList commands() const
    {
        QStringList out;
        for (const Call &call : calls) {
            if (call.method == QLatin1String("command") && call.argument.is_string())
                out.append(QString::fromStdString(call.argument.get<std::string>()));
        }
        return out;
    }
    int count(const QString &method) const
    {
        int n = 0;
        for (const Call &call : calls)
            n += call.method == method ? 1 : 0;
        return n;
    }

private:
    static QCoro::Task<channel::Reply> answer() { co_return channel::Reply::success(); }
    channel::MethodChannel m_channel;
};

// A bridge environment with no buses, the login item in `configFolder` and the tray as given.
inline MacPlatform::Environment quietEnvironment(const QString &configFolder, bool *trayAvailable = nullptr,
                                                 bool *active = nullptr)
{
    MacPlatform::Environment env;
    env.sessionBus = QDBusConnection(QStringLiteral("tallyfox-test-no-bus"));
    env.systemBus = QDBusConnection(QStringLiteral("tallyfox-test-no-bus"));
    env.autostart = AutostartEntry(configFolder, env.bundle.bundleId, QCoreApplication::applicationFilePath());
    env.trayAvailable = [trayAvailable] { return trayAvailable && *trayAvailable; };
    env.applicationActive = [active] { return active && *active; };
    env.openUrl = [](const QUrl &) {};
    return env;
}

} // namespace hostkit
