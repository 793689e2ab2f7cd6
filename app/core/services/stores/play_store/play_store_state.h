#pragma once

#include "services/stores/play_store/play_store_service.h"

#include <QMap>

// What one PlayStoreService holds: shared with its running requests, so that requests already
// queued finish even after the service handle is gone.
struct PlayStoreService::State {
    explicit State(QUrl baseUrl) : transport(std::move(baseUrl)), fSid(defaultFSid()) {}

    PlayTransport transport;
    QString fSid;

    QMap<QString, QStringList> suggestCache;
    QMap<QString, int> popularityCache;
};
