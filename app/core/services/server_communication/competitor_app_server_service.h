#pragma once

#include "data/competitor_app.h"
#include "services/server_communication/base_server_service.h"

#include <QList>
#include <QStringList>

// Store apps seen as competitors in search results ("competitor-apps").
class CompetitorAppServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    static constexpr int kSaveChunkSize = 50;
    static constexpr int kGetChunkSize = 200;

    // Every competitor; a map without an id is left out.
    QCoro::Task<QList<CompetitorApp>> getAll();
    // The competitor (an answer without an id is the asked app's), or nothing when the backend
    // does not have it or anything failed: this operation never fails.
    QCoro::Task<std::optional<CompetitorApp>> getById(QString appId);
    QCoro::Task<void> save(Json competitor);
    // Chunks of 50, one after the other; the first failing chunk fails the call and the chunks
    // after it are not sent.
    QCoro::Task<void> saveBulk(JsonList competitors);
    // Chunks of 200 ids, one after the other; a failing chunk is skipped, and so is a map
    // without an id.
    QCoro::Task<QList<CompetitorApp>> getBulk(QStringList appIds);
};
