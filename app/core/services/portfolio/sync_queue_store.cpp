#include "services/portfolio/sync_queue_store.h"
#include "utils/outside_json.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tallyfox-sync-queue-%1").arg(counter.fetchAndAddRelaxed(1));
}

QByteArray encode(const Json &payload)
{
    return QByteArray::fromStdString(payload.dump());
}

} // namespace

namespace {

// Makes the folder and the file of a queue, both the user's own: the queue holds the team's data.
void prepareFile(const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        throw SyncQueueStoreError("cannot create the folder of the sync queue");
    }
    QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd); // SQLite gives its journal files the mode of this file
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        if (QFileInfo::exists(file)) QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }
}

} // namespace

SyncQueueStore::SyncQueueStore(const QString &path) : m_path(path)
{
    prepareFile(path);
}

SyncQueueStore::SyncQueueStore(const QString &path, InMemoryTag) : m_path(path), m_durable(false) {}

std::unique_ptr<SyncQueueStore> SyncQueueStore::inMemory(const QString &path)
{
    return std::unique_ptr<SyncQueueStore>(new SyncQueueStore(path, InMemoryTag{}));
}

void SyncQueueStore::ensureOpen()
{
    if (m_connection.isEmpty()) open(m_durable ? m_path : QStringLiteral(":memory:"));
}

void SyncQueueStore::open(const QString &databaseName)
{
    m_connection = nextConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid()) {
        QSqlDatabase::removeDatabase(m_connection);
        m_connection.clear();
        throw SyncQueueStoreError("the QSQLITE driver is not available");
    }
    db.setDatabaseName(databaseName);
    if (!db.open()) {
        const std::string text = db.lastError().text().toStdString();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        m_connection.clear();
        throw SyncQueueStoreError("cannot open the sync queue: " + text);
    }
    {
        QSqlQuery setup(db);
        // WAL with NORMAL sync: a commit is on disk once the call returns, safe against a crash of
        // the process; only a power cut may lose the last commits.
        for (const char *statement : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                                      "CREATE TABLE IF NOT EXISTS writes ("
                                      " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                                      " kind TEXT NOT NULL,"
                                      " record_key TEXT NOT NULL,"
                                      " team_id TEXT NOT NULL,"
                                      " payload BLOB NOT NULL,"
                                      " attempts INTEGER NOT NULL DEFAULT 0,"
                                      " may_sent INTEGER NOT NULL DEFAULT 0,"
                                      " created_micros INTEGER NOT NULL)"}) {
            if (!setup.exec(QString::fromLatin1(statement))) {
                const std::string text = setup.lastError().text().toStdString();
                setup = QSqlQuery();
                db = QSqlDatabase();
                close();
                throw SyncQueueStoreError("cannot prepare the sync queue: " + text);
            }
        }
    }
    m_insert = std::make_unique<QSqlQuery>(db);
    m_insert->prepare(QStringLiteral("INSERT INTO writes (kind, record_key, team_id, payload, created_micros) "
                                     "VALUES (?, ?, ?, ?, ?)"));
    m_update = std::make_unique<QSqlQuery>(db);
    m_update->prepare(QStringLiteral("UPDATE writes SET attempts = ?, may_sent = ? WHERE seq = ?"));
    m_updatePayload = std::make_unique<QSqlQuery>(db);
    m_updatePayload->prepare(QStringLiteral("UPDATE writes SET payload = ? WHERE seq = ?"));
    m_delete = std::make_unique<QSqlQuery>(db);
    m_delete->prepare(QStringLiteral("DELETE FROM writes WHERE seq = ?"));
    if (m_durable) {
        struct stat st {};
        if (::stat(QFile::encodeName(m_path).constData(), &st) == 0) {
            m_device = std::uint64_t(st.st_dev);
            m_inode = std::uint64_t(st.st_ino);
        }
    }
}

void SyncQueueStore::close()
{
    if (m_connection.isEmpty()) return;
    m_insert.reset();
    m_update.reset();
    m_updatePayload.reset();
    m_delete.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}

SyncQueueStore::~SyncQueueStore()
{
    if (!QCoreApplication::instance()) {
        // The process is ending after Qt was taken down: the file is complete as committed, and
        // the connection is left to the end of the process.
        (void)m_insert.release();
        (void)m_update.release();
        (void)m_updatePayload.release();
        (void)m_delete.release();
        return;
    }
    close();
}

bool SyncQueueStore::fileStillThere() const
{
    if (!m_durable || m_connection.isEmpty()) return true;
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0) return false;
    return std::uint64_t(st.st_dev) == m_device && std::uint64_t(st.st_ino) == m_inode;
}

void SyncQueueStore::recreate(const std::vector<StoredWrite> &held)
{
    close();
    // What is left of the old file's journal belongs to the file that is gone.
    for (const QString &file : {m_path + QStringLiteral("-wal"), m_path + QStringLiteral("-shm")}) QFile::remove(file);
    try {
        prepareFile(m_path);
        open(m_path);
    } catch (const SyncQueueStoreError &) {
        // No file can be had: the store goes on in memory so that the queue keeps working.
        m_durable = false;
        open(QStringLiteral(":memory:"));
        throw;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) throw SyncQueueStoreError("sync queue: cannot start a transaction");
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO writes (seq, kind, record_key, team_id, payload, attempts, may_sent, "
                                  "created_micros) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    try {
        for (const StoredWrite &w : held) {
            insert.bindValue(0, w.seq);
            insert.bindValue(1, w.kind);
            insert.bindValue(2, w.recordKey);
            insert.bindValue(3, w.teamId);
            insert.bindValue(4, encode(w.payload));
            insert.bindValue(5, w.attempts);
            insert.bindValue(6, w.maySent ? 1 : 0);
            insert.bindValue(7, qint64(w.createdMicros));
            exec(insert, "record a write again");
        }
        insert.finish();
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) throw SyncQueueStoreError("sync queue: cannot commit the writes held");
}

QString SyncQueueStore::setAside(const QString &path)
{
    if (!QFileInfo::exists(path)) return {};
    const QString aside =
        path + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(path, aside)) return {};
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString journal = path + QLatin1String(suffix);
        if (QFileInfo::exists(journal)) QFile::rename(journal, aside + QLatin1String(suffix));
    }
    return aside;
}

void SyncQueueStore::exec(QSqlQuery &query, const char *what)
{
    if (!query.exec()) {
        throw SyncQueueStoreError(std::string("sync queue: cannot ") + what + ": " + query.lastError().text().toStdString());
    }
}

qint64 SyncQueueStore::append(const QString &kind, const QString &recordKey, const QString &teamId,
                              const Json &payload, std::int64_t createdMicros)
{
    ensureOpen();
    m_insert->bindValue(0, kind);
    m_insert->bindValue(1, recordKey);
    m_insert->bindValue(2, teamId);
    m_insert->bindValue(3, encode(payload));
    m_insert->bindValue(4, qint64(createdMicros));
    exec(*m_insert, "record a write");
    const qint64 seq = m_insert->lastInsertId().toLongLong();
    m_insert->finish();
    return seq;
}

void SyncQueueStore::setAttempt(qint64 seq, int attempts, bool maySent)
{
    ensureOpen();
    m_update->bindValue(0, attempts);
    m_update->bindValue(1, maySent ? 1 : 0);
    m_update->bindValue(2, seq);
    exec(*m_update, "update a write");
    m_update->finish();
}

void SyncQueueStore::setPayload(qint64 seq, const Json &payload)
{
    ensureOpen();
    m_updatePayload->bindValue(0, encode(payload));
    m_updatePayload->bindValue(1, seq);
    exec(*m_updatePayload, "update a write");
    m_updatePayload->finish();
}

void SyncQueueStore::remove(qint64 seq)
{
    ensureOpen();
    m_delete->bindValue(0, seq);
    exec(*m_delete, "remove a write");
    m_delete->finish();
}

void SyncQueueStore::remove(const std::vector<qint64> &seqs)
{
    if (seqs.empty()) return;
    ensureOpen();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) throw SyncQueueStoreError("sync queue: cannot start a transaction");
    try {
        for (qint64 seq : seqs) {
            m_delete->bindValue(0, seq);
            exec(*m_delete, "remove a write");
        }
        m_delete->finish();
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) throw SyncQueueStoreError("sync queue: cannot commit the removals");
}

std::vector<StoredWrite> SyncQueueStore::loadAll()
{
    ensureOpen();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT seq, kind, record_key, team_id, payload, attempts, may_sent, created_micros "
                                   "FROM writes ORDER BY seq"))) {
        throw SyncQueueStoreError("sync queue: cannot read the writes: " + query.lastError().text().toStdString());
    }
    std::vector<StoredWrite> writes;
    while (query.next()) {
        StoredWrite w;
        w.seq = query.value(0).toLongLong();
        w.kind = query.value(1).toString();
        w.recordKey = query.value(2).toString();
        w.teamId = query.value(3).toString();
        const QByteArray bytes = query.value(4).toByteArray();
        w.payload = parseOutsideJsonOrDiscarded<Json>(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (w.payload.is_discarded()) continue; // unreadable (never written by this code): skipped
        w.attempts = query.value(5).toInt();
        w.maySent = query.value(6).toInt() != 0;
        w.createdMicros = query.value(7).toLongLong();
        writes.push_back(std::move(w));
    }
    return writes;
}
