/*
 * Keeps the folder list in memory and edits it before the backend has answered. A save or delete
 * changes the list first, then goes out through the queue when one is set, else as a detached
 * call. A load replaces the whole list with the backend's answer and then replays the waiting
 * writes on it, so that local edits still in the queue do not vanish from view.
 */
#include "services/portfolio/folder_service.h"

#include "services/portfolio/background_sync.h"
#include "services/portfolio/sync_writes.h"
#include "services/server_communication/folder_server_service.h"

#include <QPointer>

#include <algorithm>

FolderService::FolderService(std::shared_ptr<FolderServerService> endpoint, QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint))
{
}

FolderService::~FolderService() = default;

QCoro::Task<void> FolderService::loadAll()
{
    QPointer<FolderService> self(this);
    // Writes the backend takes while the load is out may be missing from its answer.
    const SyncQueue::LoadMark mark = m_queue ? m_queue->markLoad() : SyncQueue::LoadMark();
    // The local copy keeps the endpoint alive while the coroutine is suspended, even if the
    // service goes away meanwhile.
    auto endpoint = m_endpoint;
    auto request = endpoint->getAll();
    QList<Folder> loaded = co_await std::move(request);
    // The service may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self) co_return;
    // A failed request throws at the co_await, before this line, and so leaves the held list as it
    // was.
    m_folders = std::move(loaded);
    applyWaitingWrites(mark);
}

// Changes still waiting to go out are not in what the backend gave: the list shows them.
void FolderService::applyWaitingWrites(const SyncQueue::LoadMark &mark)
{
    if (!m_queue) return;
    for (const StoredWrite &write : m_queue->waiting({sync_writes::kFolderSave, sync_writes::kFolderDelete}, mark)) {
        if (write.kind == QLatin1String(sync_writes::kFolderDelete)) {
            const QString id = write.payloadText("folderId");
            m_folders.removeIf([&](const Folder &f) { return f.id() == id; });
            continue;
        }
        try {
            // Uses hold and not save: the write is already in the queue, and save would enqueue it
            // a second time.
            hold(Folder::fromMap(write.payload.at("map")));
        } catch (const std::exception &) {
            // Not readable as a folder: it still goes out, the list just does not show it.
        }
    }
}

QList<Folder> FolderService::getAll() const
{
    QList<Folder> sorted = m_folders;
    // Sorts a copy; m_folders keeps its own order, which also decides between folders equal in
    // both sort order and name.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Folder &a, const Folder &b) {
        if (a.sortOrder() != b.sortOrder()) return a.sortOrder() < b.sortOrder();
        return a.name() < b.name();
    });
    return sorted;
}

std::optional<Folder> FolderService::getById(const QString &folderId) const
{
    for (const Folder &folder : m_folders) {
        if (folder.id() == folderId) return folder;
    }
    return std::nullopt;
}

QList<Folder> FolderService::getForCategory(const QString &category) const
{
    QList<Folder> result;
    // Goes through getAll so that the result is sorted the same way.
    for (const Folder &folder : getAll()) {
        if (folder.category() == category) result << folder;
    }
    return result;
}

void FolderService::hold(const Folder &folder)
{
    bool replaced = false;
    for (Folder &held : m_folders) {
        // Replacing by id in place keeps the folder's position and avoids a second entry for the
        // same id.
        if (held.id() == folder.id()) {
            held = folder;
            replaced = true;
            break;
        }
    }
    if (!replaced) m_folders << folder;
}

void FolderService::save(const Folder &folder)
{
    hold(folder);
    if (m_queue) {
        m_queue->enqueue(sync_writes::folderSave(folder.toMap()), reportingTo(m_endpoint));
        return;
    }
    syncInBackground(m_endpoint, m_endpoint->save(folder.toMap()));
}

Folder FolderService::rename(const Folder &folder, const QString &name)
{
    Folder::Changes changes;
    changes.name = name;
    const Folder copy = folder.copyWith(changes);
    save(copy);
    return copy;
}

Folder FolderService::toggleExpanded(const Folder &folder)
{
    Folder::Changes changes;
    changes.isExpanded = !folder.isExpanded();
    const Folder copy = folder.copyWith(changes);
    save(copy);
    return copy;
}

void FolderService::deleteFolder(const QString &folderId)
{
    m_folders.removeIf([&](const Folder &f) { return f.id() == folderId; });
    if (m_queue) {
        m_queue->enqueue(sync_writes::folderDelete(folderId), reportingTo(m_endpoint));
        return;
    }
    syncInBackground(m_endpoint, m_endpoint->deleteFolder(folderId));
}
