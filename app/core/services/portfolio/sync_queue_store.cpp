/*
 * Keeps the queued writes as rows of one SQLite table and reports failures as SyncQueueStoreError.
 * Building a store only prepares its file. The row operations go through ensureOpen, which makes
 * the connection on first use, and Qt ties a connection to the thread that opened it, so that
 * first call settles which thread owns the store. Changes to several rows run in one transaction.
 * Reading a file without writing and moving one aside need only its path, and adoptSetAside joins
 * both ends by bringing such files' writes back into the table.
 */
#include "services/portfolio/sync_queue_store.h"
#include "utils/outside_json.h"
#include "utils/private_files.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <QDebug>
#include <QVariant>

#include <sys/stat.h>

#include <optional>

namespace {

// Qt keeps connections in a process-wide table by name, and adding a name twice replaces the
// earlier connection. The atomic counter gives stores on different threads different names.
// Relaxed order is enough, as only uniqueness matters.
QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tallyfox-sync-queue-%1").arg(counter.fetchAndAddRelaxed(1));
}

QByteArray encode(const Json &payload)
{
    return QByteArray::fromStdString(payload.dump());
}

// A text as its column holds it: the columns are NOT NULL, and "" stands for none.
QString columnText(const QString &text)
{
    // Qt binds a null QString as SQL NULL, which NOT NULL would refuse. An empty string that is
    // not null passes.
    return text.isNull() ? QStringLiteral("") : text;
}

// readWrites takes the columns by position, so the order here and its indexes change together.
// Sorting by seq gives the writes back in the order they were recorded.
constexpr const char kSelectWrites[] =
    "SELECT seq, kind, record_key, team_id, payload, attempts, may_sent, created_micros FROM writes ORDER BY seq";

// The writes a query of kSelectWrites gives.
std::vector<StoredWrite> readWrites(QSqlQuery &query)
{
    std::vector<StoredWrite> writes;
    while (query.next()) {
        StoredWrite w;
        w.seq = query.value(0).toLongLong();
        w.kind = query.value(1).toString();
        w.recordKey = query.value(2).toString();
        w.teamId = columnText(query.value(3).toString());
        // Must outlive the parse below, which only views these bytes.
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

// Whether SQLite's error says the file is not a queue it can read (not a database, damaged, or
// without the queue's table or columns), rather than that the disk or the folder refuses.
bool notAQueue(const QSqlError &error)
{
    // The driver gives the code as text. When it is not a number the answer is false, so the
    // failure counts as the disk refusing and the file is not judged unreadable.
    bool known = false;
    // SQLite's extended codes carry the primary one in their low eight bits: 267 & 0xff is 11, a
    // damaged file, while 266 & 0xff is 10, a read error of the disk, which does not count here.
    const int code = error.nativeErrorCode().toInt(&known) & 0xff; // the primary result code
    return known && (code == 1 /* SQLITE_ERROR: no such table or column */ || code == 11 /* SQLITE_CORRUPT */ ||
                     code == 26 /* SQLITE_NOTADB */);
}

// Makes the folder and the file of a queue, both the user's own: the queue holds the team's data.
void prepareFile(const QString &path)
{
    const QFileInfo info(path);
    if (!private_files::makeFolder(info.absolutePath())) {
        throw SyncQueueStoreError("cannot create the folder of the sync queue");
    }
    private_files::makeFile(path); // SQLite gives its journal files the mode of this file
    for (const QString &file : {path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) private_files::restrict(file);
}

} // namespace

// Throws when the folder cannot be made. The database itself is not touched yet, so a file that is
// damaged or not a database shows up only at the first operation.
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
    // An empty connection name is the mark of a closed store. The failure paths of open clear it
    // again, so the next operation makes a fresh try.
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
        // The handle has to let go of the connection before removeDatabase, which otherwise warns
        // that it is still in use. The error text is copied first, as it comes from that handle.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        m_connection.clear();
        throw SyncQueueStoreError("cannot open the sync queue: " + text);
    }
    {
        // AUTOINCREMENT never hands out a number again, even after its row is deleted, so a late
        // update or removal by seq cannot hit a newer write. IF NOT EXISTS keeps the rows of an
        // earlier run.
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
            // SQLite reads the file only when a statement needs it, so a file that is not a
            // database passes db.open() and fails here.
            if (!setup.exec(QString::fromLatin1(statement))) {
                const std::string text = setup.lastError().text().toStdString();
                // The query goes before the handle, and both before close(), which removes the
                // connection they use.
                setup = QSqlQuery();
                db = QSqlDatabase();
                close();
                throw SyncQueueStoreError("cannot prepare the sync queue: " + text);
            }
        }
    }
    // The four statements are prepared once per connection and run again with new values. Their
    // question marks are bound by position in append, setAttempt, setPayload and remove.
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
        // Device and inode identify the very file that was opened; fileStillThere compares them
        // with what the path leads to later.
        struct stat st {};
        if (::stat(QFile::encodeName(m_path).constData(), &st) == 0) {
            m_device = std::uint64_t(st.st_dev);
            m_inode = std::uint64_t(st.st_ino);
        }
    }
}

// Does nothing on a closed store. The prepared statements and the local handle must be gone before
// removeDatabase, hence the resets first and the inner block.
void SyncQueueStore::close()
{
    if (m_connection.isEmpty()) return;
    m_insert.reset();
    m_update.reset();
    m_updatePayload.reset();
    m_delete.reset();
    {
        // The false keeps Qt from opening the connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}

SyncQueueStore::~SyncQueueStore()
{
    // release() gives the queries up without destroying them, as their destructors would reach
    // into Qt's SQL driver after the application object is gone.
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

// On Unix a deleted or replaced file stays writable through the open connection: commits would
// succeed into a file that no path leads to. A store in memory or not yet open has no such file to
// lose and gives true.
bool SyncQueueStore::fileStillThere() const
{
    if (!m_durable || m_connection.isEmpty()) return true;
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0) return false;
    return std::uint64_t(st.st_dev) == m_device && std::uint64_t(st.st_ino) == m_inode;
}

// Starts a new file and fills it with `held` in one transaction. Unlike append, it keeps each
// write's seq, so row numbers known to the caller stay valid. A seq that occurs twice fails the
// insert and rolls all of them back.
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
        // The exception leaves before the inserts below, so the database in memory starts without
        // the held writes.
        open(QStringLiteral(":memory:"));
        throw;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) throw SyncQueueStoreError("sync queue: cannot start a transaction");
    QSqlQuery insert(db);
    // Giving seq explicitly also moves the table's counter: after rows 5 and 9 in a new table, the
    // next append gets 10.
    insert.prepare(QStringLiteral("INSERT INTO writes (seq, kind, record_key, team_id, payload, attempts, may_sent, "
                                  "created_micros) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    try {
        for (const StoredWrite &w : held) {
            insert.bindValue(0, w.seq);
            insert.bindValue(1, columnText(w.kind));
            insert.bindValue(2, columnText(w.recordKey));
            insert.bindValue(3, columnText(w.teamId));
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

// Gives the new name, or an empty text when there is no file or it cannot be renamed. The journal
// files move along with matching names because SQLite finds a database's log by name, and the log
// may hold commits that the main file lacks.
QString SyncQueueStore::setAside(const QString &path)
{
    if (!QFileInfo::exists(path)) return {};
    // UTC and fixed-width digits make the order of the names the order in time, which
    // adoptSetAside relies on.
    const QString aside =
        path + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // QFile::rename does not overwrite, so a second file set aside within the same second stays
    // where it is.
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

// Gives the row's new seq; attempts and may_sent start at their default 0. Called alone, the
// insert is committed on return. Inside a transaction, as in appendAll, it stands or falls with
// that.
qint64 SyncQueueStore::append(const QString &kind, const QString &recordKey, const QString &teamId,
                              const Json &payload, std::int64_t createdMicros)
{
    ensureOpen();
    m_insert->bindValue(0, columnText(kind));
    m_insert->bindValue(1, columnText(recordKey));
    m_insert->bindValue(2, columnText(teamId));
    m_insert->bindValue(3, encode(payload));
    m_insert->bindValue(4, qint64(createdMicros));
    exec(*m_insert, "record a write");
    // Read before finish(), which makes the query inactive and its insert id unavailable.
    const qint64 seq = m_insert->lastInsertId().toLongLong();
    m_insert->finish();
    return seq;
}

// A seq without a row changes nothing and is no error; the same holds for setPayload and remove.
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

// All the rows go or none, with one commit for the lot.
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
    if (!query.exec(QString::fromLatin1(kSelectWrites))) {
        throw SyncQueueStoreError("sync queue: cannot read the writes: " + query.lastError().text().toStdString());
    }
    return readWrites(query);
}

// The result runs parallel to the input: rows[i] is the new number of writes[i], whose own seq is
// ignored.
std::vector<qint64> SyncQueueStore::appendAll(const std::vector<StoredWrite> &writes)
{
    std::vector<qint64> rows;
    if (writes.empty()) return rows;
    ensureOpen();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) throw SyncQueueStoreError("sync queue: cannot start a transaction");
    try {
        for (const StoredWrite &w : writes) {
            rows.push_back(append(w.kind, w.recordKey, w.teamId, w.payload, w.createdMicros));
            // The insert has set both columns to 0, so only a write with a past needs the update:
            // attempts 2 takes a second statement, attempts 0 with maySent false does not.
            if (w.attempts > 0 || w.maySent) setAttempt(rows.back(), w.attempts, w.maySent);
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        // A failed commit can leave the transaction open, and the next one could then not start.
        db.rollback();
        throw SyncQueueStoreError("sync queue: cannot commit the writes: " + db.lastError().text().toStdString());
    }
    return rows;
}

// Tries a plain read-only connection first, then one that treats the file as unchangeable. A
// missing or empty file gives no writes. Throws SyncQueueUnreadable for a file that is not a queue
// and SyncQueueStoreError when the disk is in the way.
std::vector<StoredWrite> SyncQueueStore::readWithoutWriting(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0) return {}; // a file made for the queue and never written
    // One read through a connection of its own: `name` as SQLite gets it, `options` Qt's.
    auto read = [&path](const QString &name, const QString &options) {
        const QString connection = nextConnectionName();
        std::vector<StoredWrite> writes;
        // Carried out of the inner block so that the connection is removed before anything is
        // thrown.
        std::optional<QSqlError> failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(name);
            db.setConnectOptions(options);
            if (!db.open()) {
                failure = db.lastError();
            } else {
                QSqlQuery query(db);
                query.setForwardOnly(true);
                if (query.exec(QString::fromLatin1(kSelectWrites))) writes = readWrites(query);
                else failure = query.lastError();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        if (failure) {
            const std::string text = "cannot read the sync queue " + path.toStdString() + ": " + failure->text().toStdString();
            if (notAQueue(*failure)) throw SyncQueueUnreadable(text);
            throw SyncQueueStoreError(text);
        }
        return writes;
    };
    try {
        return read(path, QStringLiteral("QSQLITE_OPEN_READONLY"));
    } catch (const SyncQueueUnreadable &) {
        // Reading it another way would not turn this file into a queue.
        throw;
    } catch (const SyncQueueStoreError &) {
        // A file in write-ahead-log mode is read through its shared-memory file, which a full
        // disk or a read-only folder does not let SQLite make. Without a log that holds anything,
        // the file itself holds every write: it is read as it is, with no file made beside it.
        const QFileInfo log(path + QStringLiteral("-wal"));
        // An immutable read ignores the log, so writes that are only there would be missed without
        // any error.
        if (log.exists() && log.size() > 0) throw;
    }
    // With immutable=1 SQLite takes no locks and looks for no log. The path is percent-encoded
    // because a ? in a file name would otherwise begin the options: "a b?.db" becomes
    // "a%20b%3F.db".
    const QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1");
    return read(uri, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
}

// Gives the number of writes taken in from set-aside files. This file's own rows get new numbers
// too: with A and B set aside and C here as row 1, the table ends as A 2, B 3, C 4. Row numbers
// read before this call are therefore stale.
int SyncQueueStore::adoptSetAside()
{
    if (!m_durable) return 0;
    const QFileInfo info(m_path);
    const QDir folder = info.absoluteDir();
    QStringList asides;
    for (const QString &name : folder.entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files, QDir::Name)) {
        if (!name.endsWith(QLatin1String("-wal")) && !name.endsWith(QLatin1String("-shm")) &&
            !name.endsWith(QLatin1String("-journal"))) {
            asides << folder.filePath(name);
        }
    }
    if (asides.isEmpty()) return 0;
    std::vector<StoredWrite> adopted;
    QStringList taken;
    for (const QString &aside : asides) { // oldest first: the names carry the time they were set aside
        // A file that cannot be read is left out alone; the others are still taken in.
        try {
            std::vector<StoredWrite> writes = readWithoutWriting(aside);
            adopted.insert(adopted.end(), std::make_move_iterator(writes.begin()), std::make_move_iterator(writes.end()));
            taken << aside;
        } catch (const SyncQueueStoreError &error) {
            qWarning().noquote() << "[SYNC] a sync queue set aside stays as it is:" << error.what();
        }
    }
    if (taken.isEmpty()) return 0;
    // Counted before this file's own writes join the list.
    const int count = int(adopted.size());
    ensureOpen();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) throw SyncQueueStoreError("sync queue: cannot start a transaction");
    try {
        std::vector<StoredWrite> own = loadAll();
        QSqlQuery clear(db);
        if (!clear.exec(QStringLiteral("DELETE FROM writes"))) {
            throw SyncQueueStoreError("sync queue: cannot make room for the writes set aside: " + clear.lastError().text().toStdString());
        }
        // The writes set aside were made before this file's: they go out first.
        adopted.insert(adopted.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
        for (const StoredWrite &w : adopted) {
            const qint64 row = append(w.kind, w.recordKey, w.teamId, w.payload, w.createdMicros);
            if (w.attempts > 0 || w.maySent) setAttempt(row, w.attempts, w.maySent);
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        db.rollback();
        throw SyncQueueStoreError("sync queue: cannot commit the writes set aside: " + db.lastError().text().toStdString());
    }
    // Only after the commit: a crash in between leaves the files to be taken in again, where
    // deleting them earlier could lose their writes. The empty suffix is the database itself.
    for (const QString &aside : taken) {
        for (const char *suffix : {"", "-wal", "-shm"}) QFile::remove(aside + QLatin1String(suffix));
    }
    return count;
}
