#pragma once

#include "utils/json.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// One background write as the queue keeps it on disk: what to send (the kind names the endpoint
// operation, the payload holds its arguments), never how to authorise it.
struct StoredWrite {
    qint64 seq = 0;          // order of recording; writes of one record key go out in this order
    QString kind;
    QString recordKey;       // writes with the same key are sent one after the other
    QString teamId;          // the team that was active when the write was made ("" for none)
    Json payload = Json::object();
    int attempts = 0;        // failed attempts so far
    bool maySent = false;    // an attempt may have reached the backend
    std::int64_t createdMicros = 0; // wall time of recording

    // The payload's text field `key` ("" when it has none).
    QString payloadText(const char *key) const
    {
        auto it = payload.is_object() ? payload.find(key) : payload.end();
        return it != payload.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    }
};

class SyncQueueStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file is not a queue that can be read (not a database, damaged, or without the queue's
// table), as opposed to a disk or folder that refuses it for now.
class SyncQueueUnreadable : public SyncQueueStoreError {
public:
    using SyncQueueStoreError::SyncQueueStoreError;
};

// The queue's SQLite file (through Qt SQL), in WAL mode: every change is committed before the
// call returns, so a write recorded here survives a crash of the process. The folder and the
// files are readable by their owner only. The database is opened at the first call that reads
// or writes it, and used from that thread only.
class SyncQueueStore {
public:
    // Creates the database file (and its folder) where there is none. Throws SyncQueueStoreError.
    explicit SyncQueueStore(const QString &path);
    // A store that keeps the writes in memory only (the file at `path` could not be used); it
    // names `path` as its own.
    static std::unique_ptr<SyncQueueStore> inMemory(const QString &path);
    virtual ~SyncQueueStore();
    SyncQueueStore(const SyncQueueStore &) = delete;
    SyncQueueStore &operator=(const SyncQueueStore &) = delete;

    const QString &path() const { return m_path; }
    // Whether the writes are kept in a file.
    bool durable() const { return m_durable; }

    // Records a write and gives its sequence number in the file. A null text is kept as "".
    virtual qint64 append(const QString &kind, const QString &recordKey, const QString &teamId, const Json &payload,
                          std::int64_t createdMicros);
    // Records the writes (with their attempts) in one transaction, in the given order, and gives
    // their sequence numbers in the file: all of them or, on a failure, none.
    std::vector<qint64> appendAll(const std::vector<StoredWrite> &writes);
    virtual void setAttempt(qint64 seq, int attempts, bool maySent);
    void setPayload(qint64 seq, const Json &payload);
    void remove(qint64 seq);
    // Removes several writes in one transaction.
    virtual void remove(const std::vector<qint64> &seqs);
    // Every write, in recording order.
    std::vector<StoredWrite> loadAll();

    // Whether the file opened is still the one at the path (not deleted or replaced meanwhile).
    bool fileStillThere() const;
    // Opens a new file at the path and records `held` in it, with their sequence numbers.
    virtual void recreate(const std::vector<StoredWrite> &held);

    // Moves an unreadable queue file (and its journal files) aside, next to it, for inspection.
    // The new name of the file, or empty when there was nothing to move or it could not be moved.
    static QString setAside(const QString &path);
    // Reads the writes of the queue file at `path` without writing to the disk (for a disk that
    // is full or a folder that refuses writes). An empty or missing file holds none. Throws
    // SyncQueueUnreadable when the file is not a readable queue, SyncQueueStoreError when it
    // cannot be read now.
    static std::vector<StoredWrite> readWithoutWriting(const QString &path);
    // Takes the writes of the files set aside next to this one that can be read now into this
    // file, before its own (they were made earlier), and removes those files; the others stay.
    // Gives the number of writes taken. Throws SyncQueueStoreError when this file cannot take
    // them now (the files set aside then stay for another time).
    int adoptSetAside();

protected:
    struct InMemoryTag {};
    SyncQueueStore(const QString &path, InMemoryTag);

private:
    void ensureOpen();
    void open(const QString &databaseName);
    void close();
    void exec(QSqlQuery &query, const char *what);

    QString m_path;
    QString m_connection;
    bool m_durable = true;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::unique_ptr<QSqlQuery> m_insert;
    std::unique_ptr<QSqlQuery> m_update;
    std::unique_ptr<QSqlQuery> m_updatePayload;
    std::unique_ptr<QSqlQuery> m_delete;
};
