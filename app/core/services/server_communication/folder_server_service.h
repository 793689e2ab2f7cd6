#pragma once

#include "services/server_communication/base_server_service.h"

// Sidebar folders ("folders").
class FolderServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // Folder maps (Folder).
    QCoro::Task<JsonList> getAll();
    QCoro::Task<Json> save(Json folder);
    QCoro::Task<void> deleteFolder(QString folderId);
};
