#pragma once

#include "services/stores/play_store/play_store_service.h"

#include <QMap>

// What one PlayStoreService holds: shared with its running requests, so that requests already
// queued finish even after the service handle is gone.
struct PlayStoreService::State {
    QUrl baseUrl;
    QString fSid;

    std::chrono::milliseconds minInterval{1000};
    std::chrono::milliseconds rateLimitWait{60000};
    int maxRateLimitRetries = 3;
    std::chrono::milliseconds headTimeout{20000};
    std::chrono::milliseconds bodyTimeout{30000};
    qint64 maxBodyBytes = 16 * 1024 * 1024;
    TimeSource *timeSource = nullptr;

    // The queue: whether a task holds the turn, and the tasks waiting for it in order.
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiting;

    // Monotonic milliseconds at the end of the last exchange that returned an answer.
    std::optional<qint64> lastRequestAt;
    QList<QPair<QString, QString>> cookies;

    QMap<QString, QStringList> suggestCache;
    QMap<QString, int> popularityCache;

    TimeSource &time() const;
    // The store's own scheme, host and port; https, or http on a loopback host.
    bool isStoreAddress(const QUrl &url) const;
};
