#pragma once

#include "channel/method_channel.h"
#include "data/app_update_info.h"

#include <QCoro/QCoroTask>

// The library's end of the updater channel "com.morvale.tallyfox/updater". A host without an
// updater, a missing handler or an error reply gives the unsupported info and no check.
class AppUpdaterService {
public:
    static const QString kChannelName;

    explicit AppUpdaterService(channel::Messenger *messenger);

    QCoro::Task<AppUpdateInfo> getInfo() const;
    // Starts the host's user-visible update check; true when the host started one.
    QCoro::Task<bool> checkForUpdates() const;

private:
    channel::MethodChannel m_channel;
};
