#pragma once

// Small fixtures shared by the host's tests: the library's end of the platform channel as a
// recorder, and a bridge environment that touches nothing of the user's.

#include "channel/method_channel.h"
#include "host/autostart_entry.h"
#include "host/mac_platform.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QProcess>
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
    env.openUrl = [](const QUrl &) { return true; };
    return env;
}

// A private dbus-daemon; killed with the object.
class PrivateBus {
public:
    bool start()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// A python-dbusmock service on the bus the environment names: a template ("--template NAME"
// with its "--parameters"), or a bare object ("NAME PATH INTERFACE") that the test fills through
// the org.freedesktop.DBus.Mock interface. Stopped with the object.
class DBusMock {
public:
    static inline const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

    bool start(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{"-m", "dbusmock"} + arguments);
        return m_process.waitForStarted(5000);
    }
    void stop()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    ~DBusMock() { stop(); }

private:
    QProcess m_process;
};

// Calls a method of the mock interface of a dbusmock object; the reply, or an error message.
inline QDBusMessage callMock(QDBusConnection bus, const QString &service, const QString &path, const QString &method,
                             const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, DBusMock::kMockInterface, method);
    message.setArguments(arguments);
    return bus.call(message);
}

// Makes a dbusmock object send a signal of its own.
inline QDBusMessage emitFromMock(QDBusConnection bus, const QString &service, const QString &path,
                                 const QString &interface, const QString &name, const QString &signature,
                                 const QVariantList &arguments)
{
    QVariantList wrapped;
    for (const QVariant &argument : arguments)
        wrapped.append(QVariant::fromValue(QDBusVariant(argument)));
    return callMock(bus, service, path, QStringLiteral("EmitSignal"), {interface, name, signature, wrapped});
}

// The arguments of every Notify the mock notification daemon received, oldest first.
inline QList<QVariantList> notifyCalls(QDBusConnection bus)
{
    const QDBusMessage reply = callMock(bus, QStringLiteral("org.freedesktop.Notifications"),
                                        QStringLiteral("/org/freedesktop/Notifications"),
                                        QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")});
    QList<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return calls;
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong time = 0;
        QVariantList arguments;
        list.beginStructure();
        list >> time >> arguments;
        list.endStructure();
        for (QVariant &argument : arguments)
            if (argument.canConvert<QDBusVariant>())
                argument = argument.value<QDBusVariant>().variant();
        calls.append(arguments);
    }
    list.endArray();
    return calls;
}

} // namespace hostkit
