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
};

class SyncQueueStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The queue's SQLite file (through Qt SQL), in WAL mode: every change is committed before the
// call returns, so a write recorded here survives a crash of the process.
class SyncQueueStore {
public:
    // Opens or creates the database file (and its folder). Throws SyncQueueStoreError.
    explicit SyncQueueStore(const QString &path);
    ~SyncQueueStore();
    SyncQueueStore(const SyncQueueStore &) = delete;
    SyncQueueStore &operator=(const SyncQueueStore &) = delete;

    const QString &path() const { return m_path; }

    // Records a write and gives its sequence number.
    qint64 append(const QString &kind, const QString &recordKey, const QString &teamId, const Json &payload,
                  std::int64_t createdMicros);
    void setAttempt(qint64 seq, int attempts, bool maySent);
    void setPayload(qint64 seq, const Json &payload);
    void remove(qint64 seq);
    // Removes several writes in one transaction.
    void remove(const std::vector<qint64> &seqs);
    // Every write, in recording order.
    std::vector<StoredWrite> loadAll();

private:
    void exec(QSqlQuery &query, const char *what);

    QString m_path;
    QString m_connection;
    std::unique_ptr<QSqlQuery> m_insert;
    std::unique_ptr<QSqlQuery> m_update;
    std::unique_ptr<QSqlQuery> m_updatePayload;
    std::unique_ptr<QSqlQuery> m_delete;
};
