#pragma once

#include "data/folder.h"
#include "services/server_communication/base_server_service.h"

#include <QList>

// Sidebar folders ("folders").
class FolderServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // Every folder; an answer element that is no folder fails the call (RecordParseException).
    QCoro::Task<QList<Folder>> getAll();
    QCoro::Task<Json> save(Json folder);
    QCoro::Task<void> deleteFolder(QString folderId);
};
