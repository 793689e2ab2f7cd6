#pragma once

#include "channel/method_channel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The host's login-item state; a flag counts only when the host answers the boolean true.
struct LoginItemStatus {
    bool supported = false;
    bool enabled = false;
    bool requiresApproval = false;

    static LoginItemStatus fromReply(const channel::Value &reply);
    bool operator==(const LoginItemStatus &) const = default;
};

// The library's end of the platform channel "com.morvale.tallyfox/platform": notifications, the
// dock badge, the status summary, the enabled menu commands, the status item and the login item.
// Calls from the host become the `commands` and `didWake` signals.
class MacPlatformService : public QObject {
    Q_OBJECT
public:
    static const QString kChannelName;

    // Registers this object as the handler of the host's calls, replacing any earlier one.
    explicit MacPlatformService(channel::Messenger *messenger, QObject *parent = nullptr);
    ~MacPlatformService() override;

    QCoro::Task<void> showNotification(QString title, QString body);
    QCoro::Task<void> setDockBadge(std::optional<QString> text);
    QCoro::Task<void> setStatusSummary(QStringList lines, QString updateTitle,
                                       std::optional<QString> footer = std::nullopt);
    // Owners are identified by address; the host receives the union of every owner's set.
    void enableCommands(const void *owner, QStringList commandIds);
    void disableCommands(const void *owner);
    QCoro::Task<void> setStatusItemVisible(bool visible);
    QCoro::Task<LoginItemStatus> getLoginItem();
    QCoro::Task<LoginItemStatus> setLoginItemEnabled(bool enabled);
    // Tells the host the interface language (its code), so that the host's menus, tray items and
    // windows speak it. Needs no service object: the root sends it from the first frame on, before
    // the registry holds one.
    static QCoro::Task<void> setLanguage(channel::Messenger *messenger, QString languageCode);

    // The union that was last sent, for the screens' own checks.
    QStringList enabledCommands() const;

signals:
    void commands(const QString &commandId);
    void didWake();

private:
    // The host's reply; null when the host has no handler or does not implement the method.
    QCoro::Task<channel::Value> _invoke(QString method, channel::Value argument);
    QCoro::Task<channel::Reply> _handleCall(channel::MethodCall call);
    void syncCommands();

    channel::MethodChannel m_channel;
    std::vector<std::pair<const void *, QStringList>> m_enabledCommands;
};
