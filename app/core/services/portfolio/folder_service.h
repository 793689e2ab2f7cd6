#pragma once

#include "services/portfolio/sync_queue.h"
#include "data/folder.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class FolderServerService;

// The sidebar folders, in memory and in step with the backend. Changes apply at once and are
// sent in the background; the backend scopes folders to the active team by the team header.
class FolderService : public QObject {
    Q_OBJECT
public:
    explicit FolderService(std::shared_ptr<FolderServerService> endpoint, QObject *parent = nullptr);
    ~FolderService() override;

    QCoro::Task<void> loadAll();
    // Sorted by sortOrder, then by name (code units).
    QList<Folder> getAll() const;
    std::optional<Folder> getById(const QString &folderId) const;
    QList<Folder> getForCategory(const QString &category) const;
    void save(const Folder &folder);
    Folder rename(const Folder &folder, const QString &name);
    Folder toggleExpanded(const Folder &folder);
    void deleteFolder(const QString &folderId);
    // Background writes go through the queue when one is set (kept on disk, in order, retried),
    // else straight to the backend.
    void setSyncQueue(SyncQueue *queue) { m_queue = queue; }

private:
    void hold(const Folder &folder);
    void applyWaitingWrites(const SyncQueue::LoadMark &mark);
    std::shared_ptr<FolderServerService> m_endpoint;
    QList<Folder> m_folders;
    QPointer<SyncQueue> m_queue;
};
