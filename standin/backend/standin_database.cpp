/*
 * Stores lists of JSON rows in one SQLite table, keyed by kind, scope and position, with a second
 * table for the layout version and the id counter. open() locks the file, creates or checks the
 * layout, reads the rows into Contents and prepares the statements that store() reuses. store()
 * works out which lists differ from the file and writes them in one transaction. Small lists are
 * compared with a copy in m_stored, while tracked lists report their own changed keys. m_stored
 * and m_nextNumber mirror the committed file, so they change after a commit and not before.
 */
#include "backend/standin_database.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <set>

namespace standin {

namespace {

// Qt keeps connections in a process-wide registry by name, and adding a name twice replaces the
// first connection. Relaxed ordering is enough because the number just has to be unique.
QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tallyfox-standin-data-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString errorOf(const QSqlQuery &query) { return query.lastError().text(); }

// What was being done when an error came up, used to word the failures that have no text of their
// own.
enum class Step { Reading, Writing };

// Why SQLite could not use the file at `path`, from its result code: a file it cannot read as a
// database is named so, a write that failed is named by its cause; other failures by the step.
QString cannotUse(const QString &path, const QSqlError &error, Step step)
{
    bool known = false;
    // SQLite's extended codes carry the primary code in their low byte: 778, a failed write, gives
    // 778 & 255 = 10, the I/O error case. An error without a numeric code takes the default branch
    // through -1.
    const int code = error.nativeErrorCode().toInt(&known) & 0xff; // the primary result code
    switch (known ? code : -1) {
    case 8: // SQLITE_READONLY
        return QStringLiteral("cannot write %1: it is read-only (%2)").arg(path, error.text());
    case 10: // SQLITE_IOERR
        return QStringLiteral("cannot read or write %1: disk I/O error (%2)").arg(path, error.text());
    case 13: // SQLITE_FULL
        return QStringLiteral("cannot write %1: the disk is full (%2)").arg(path, error.text());
    case 14: // SQLITE_CANTOPEN
        return QStringLiteral("cannot open %1 (%2)").arg(path, error.text());
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("%1 is not a readable SQLite database (%2)").arg(path, error.text());
    default:
        return step == Step::Reading ? QStringLiteral("%1 is not a readable SQLite database (%2)").arg(path, error.text())
                                     : QStringLiteral("cannot write %1: %2").arg(path, error.text());
    }
}

// The reason a data file at `info` could not be written, seen before SQLite touches it: the
// file itself read-only, or its folder (where SQLite keeps the journal beside it, and creates a
// new file).
std::optional<QString> writeRefusal(const QFileInfo &info)
{
    if (info.exists() && info.isFile() && !info.isWritable()) {
        return QStringLiteral("cannot write %1: it is read-only; every change is stored there, so it must be writable")
            .arg(info.filePath());
    }
    // Checked when the folder exists; open() has already tried to create it by then.
    const QFileInfo folder(info.absolutePath());
    if (folder.isDir() && !folder.isWritable()) {
        return QStringLiteral("cannot write %1: its folder %2 is read-only (SQLite writes its journal there)")
            .arg(info.filePath(), folder.filePath());
    }
    return std::nullopt;
}

// A scope as the column holds it: never NULL.
QString scopeOf(const StandinDatabase::ListKey &key) { return key.scope.isNull() ? QStringLiteral("") : key.scope; }

} // namespace

StandinDatabase::StandinDatabase() : m_connection(nextConnectionName()) {}

StandinDatabase::~StandinDatabase() { close(); }

// Can be called at any time, also twice or before anything was opened. The prepared statements go
// first because they use the connection, and Qt wants no query or handle left when a connection is
// removed.
void StandinDatabase::close()
{
    m_insert.reset();
    m_update.reset();
    m_upsert.reset();
    m_deleteRow.reset();
    m_deleteFrom.reset();
    m_deleteList.reset();
    m_setMeta.reset();
    if (!QSqlDatabase::contains(m_connection)) {
        return;
    }
    {
        // The handle lives in its own block so that it is gone before removeDatabase(). Passing
        // false keeps Qt from opening the connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Returns nothing on success and the reason otherwise. Whatever this object had open before is
// closed first, and its picture of the stored rows is dropped.
std::optional<QString> StandinDatabase::open(const QString &path, Contents &contents)
{
    close();
    m_path = path;
    m_stored.clear();
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        return QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
    }
    if (auto refusal = writeRefusal(info)) {
        return refusal;
    }
    // Must be known before openFile(), since SQLite creates a missing file when it opens it. The
    // cleanup below depends on it: a file that was there before is not deleted after a failure.
    const bool existed = info.exists();
    auto failure = openFile(path, contents);
    if (failure && !existed) {
        // Created by this call (a disk that filled, say): nothing of it is kept.
        close();
        // SQLite puts its journal, write-ahead log and shared memory beside the database, under
        // the same path with a suffix. close() comes first so that no open connection still uses
        // them.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
            QFile::remove(path + QLatin1String(suffix));
        }
    }
    return failure;
}

// The steps have a fixed order: lock, check or create the layout in one transaction, commit,
// switch the journal mode, then read. A refusal before the commit rolls back, so a foreign or
// newer file keeps its contents.
std::optional<QString> StandinDatabase::openFile(const QString &path, Contents &contents)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid()) {
        return QStringLiteral("the Qt SQLite driver (QSQLITE) is not available");
    }
    db.setDatabaseName(path);
    // A lock held by someone else is waited for up to 1000 milliseconds before the statement
    // fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
    if (!db.open()) {
        return QStringLiteral("cannot open %1: %2").arg(path, db.lastError().text());
    }
    QSqlQuery q(db);
    // All statements share the one query, so running the next one discards the rows and the error
    // of the last. Both have to be read before run() is called again.
    auto run = [&q](const QString &statement) { return q.exec(statement); };

    // One backend per file: the lock is taken now and kept until the process ends (a second
    // backend on the same file would overwrite this one's changes with its own).
    if (!run(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")) || !run(QStringLiteral("BEGIN EXCLUSIVE"))) {
        // SQLite reports a lock it cannot get in words such as "database is locked", which is how
        // another running backend is told apart from a file that cannot be used.
        const QString reason = errorOf(q);
        return reason.contains(QLatin1String("locked"), Qt::CaseInsensitive)
                   ? QStringLiteral("%1 is in use by another stand-in backend").arg(path)
                   : cannotUse(path, q.lastError(), Step::Reading);
    }
    // The reason is built by the caller, before the ROLLBACK runs on the same query and replaces
    // its last error.
    auto refuse = [&](const QString &reason) {
        run(QStringLiteral("ROLLBACK"));
        return std::optional<QString>(reason);
    };
    if (!run(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        return refuse(cannotUse(path, q.lastError(), Step::Reading));
    }
    QSet<QString> tables;
    while (q.next()) {
        tables.insert(q.value(0).toString());
    }
    contents = Contents();
    // No tables means a new or empty file, which gets the layout here. A database with other
    // tables is refused below and not added to.
    if (tables.isEmpty()) {
        // Without a rowid the table itself is ordered by its primary key, so the rows of one kind
        // and scope lie together in order of position. That suits both the ordered read below and
        // the deletes by range.
        for (const QString &statement :
             {QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
              QStringLiteral("CREATE TABLE list_rows (kind TEXT NOT NULL, scope TEXT NOT NULL, position INTEGER NOT NULL,"
                             " body TEXT NOT NULL, PRIMARY KEY (kind, scope, position)) WITHOUT ROWID")}) {
            if (!run(statement)) {
                return refuse(cannotUse(path, q.lastError(), Step::Writing));
            }
        }
        // Both meta rows must exist from the start, because later writes to them are UPDATEs,
        // which would change nothing on a missing row. The counter starts at 1, as it does in the
        // backend.
        q.prepare(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?), (?, ?)"));
        q.addBindValue(QStringLiteral("schema_version"));
        q.addBindValue(QString::number(kSchemaVersion));
        q.addBindValue(QStringLiteral("next_number"));
        q.addBindValue(QStringLiteral("1"));
        if (!q.exec()) {
            return refuse(cannotUse(path, q.lastError(), Step::Writing));
        }
    } else {
        if (!tables.contains(QStringLiteral("meta")) || !tables.contains(QStringLiteral("list_rows"))) {
            return refuse(QStringLiteral("%1 is not a data file of the stand-in backend; it was left as it is").arg(path));
        }
        q.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
        q.addBindValue(QStringLiteral("schema_version"));
        // Stays false when the row is missing as well as when its text is not a number, so both
        // end in the refusal below.
        bool ok = false;
        const int version = q.exec() && q.next() ? q.value(0).toString().toInt(&ok) : 0;
        if (!ok || version < 1) {
            return refuse(QStringLiteral("%1 has no valid data layout version; it was left as it is").arg(path));
        }
        // A newer layout is refused before anything is written, since this build cannot know what
        // its rows mean.
        if (version > kSchemaVersion) {
            return refuse(QStringLiteral("%1 was written by a newer build (data layout %2; this build reads layouts up to %3). "
                                         "Use that build, or start over with another file; the file was left as it is.")
                              .arg(path)
                              .arg(version)
                              .arg(kSchemaVersion));
        }
        // Upgrades from older layouts, each a step inside this transaction that ends by writing
        // the new schema_version. 1 to 2: the positions 0, 1, 2, ... are keys as they are.
        if (version < kSchemaVersion) {
            q.prepare(QStringLiteral("UPDATE meta SET value = ? WHERE key = ?"));
            q.addBindValue(QString::number(kSchemaVersion));
            q.addBindValue(QStringLiteral("schema_version"));
            if (!q.exec()) {
                return refuse(cannotUse(path, q.lastError(), Step::Writing));
            }
        }
    }
    // The layout has to be committed before the journal mode is changed: SQLite does not switch to
    // WAL inside a transaction.
    if (!run(QStringLiteral("COMMIT"))) {
        return refuse(cannotUse(path, q.lastError(), Step::Writing));
    }
    // WAL with NORMAL sync: a commit is in the file once the call returns, safe against a kill of
    // the process at any moment.
    if (!run(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() || q.value(0).toString().toLower() != QLatin1String("wal")) {
        return QStringLiteral("cannot switch to write-ahead logging: ") + cannotUse(path, q.lastError(), Step::Writing);
    }
    if (!run(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
        return QStringLiteral("cannot set up %1: %2").arg(path, errorOf(q));
    }

    q.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    q.addBindValue(QStringLiteral("next_number"));
    bool numberOk = false;
    // A missing row or text that is not a number leaves numberOk false. Values below 1 are refused
    // as well, as the counter starts at 1.
    contents.nextNumber = q.exec() && q.next() ? q.value(0).toString().toLongLong(&numberOk) : 0;
    if (!numberOk || contents.nextNumber < 1) {
        return QStringLiteral("%1 is damaged (no valid next_number); it was left as it is").arg(path);
    }
    if (!run(QStringLiteral("SELECT kind, scope, position, body FROM list_rows ORDER BY kind, scope, position"))) {
        return QStringLiteral("cannot read %1: %2").arg(path, errorOf(q));
    }
    std::map<ListKey, std::pair<std::vector<Json>, std::vector<qint64>>> read;
    while (q.next()) {
        ListKey key{q.value(0).toString(), q.value(1).toString()};
        // Creates the entry at the first row of a list. The references write straight into the
        // map, so rows and keys grow in step and keys[i] belongs to rows[i].
        auto &[rows, keys] = read[key];
        const QByteArray body = q.value(3).toString().toUtf8();
        // The last argument turns exceptions off: broken JSON yields a discarded value, which is
        // tested below along with the position.
        Json row = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        const qint64 position = q.value(2).toLongLong();
        if (row.is_discarded() || position < 0) {
            return QStringLiteral("%1 is damaged (row %2 of %3/%4); it was left as it is").arg(path).arg(position).arg(key.kind, key.scope);
        }
        rows.push_back(std::move(row));
        keys.push_back(position); // ascending: read in the order of the keys
    }
    // Ends the SELECT, so that no statement is still reading when the first write comes.
    q.finish();
    // Judged by rows, not by whether the file was just created.
    contents.fresh = read.empty();
    for (auto &[key, list] : read) {
        // A list made for the occasion is compared with this copy; a tracked list needs none.
        m_stored[key] = Stored{list.first, list.first.size()};
        // The moves come after the copy into m_stored above; the other way round, the copy would
        // be empty.
        contents.lists[key] = RowList(std::move(list.first), std::move(list.second));
    }
    // Remembered so that store() can tell whether the counter has moved since the file was read.
    m_nextNumber = contents.nextNumber;
    return prepare();
}

// Prepares the statements once per open file. The first of them, m_insert, also tells store()
// whether the file is open.
std::optional<QString> StandinDatabase::prepare()
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    auto make = [&db](std::unique_ptr<QSqlQuery> &query, const QString &statement) {
        query = std::make_unique<QSqlQuery>(db);
        return query->prepare(statement);
    };
    if (!make(m_insert, QStringLiteral("INSERT INTO list_rows (kind, scope, position, body) VALUES (?, ?, ?, ?)"))
        || !make(m_update, QStringLiteral("UPDATE list_rows SET body = ? WHERE kind = ? AND scope = ? AND position = ?"))
        || !make(m_upsert, QStringLiteral("INSERT OR REPLACE INTO list_rows (kind, scope, position, body) VALUES (?, ?, ?, ?)"))
        || !make(m_deleteRow, QStringLiteral("DELETE FROM list_rows WHERE kind = ? AND scope = ? AND position = ?"))
        || !make(m_deleteFrom, QStringLiteral("DELETE FROM list_rows WHERE kind = ? AND scope = ? AND position >= ?"))
        || !make(m_deleteList, QStringLiteral("DELETE FROM list_rows WHERE kind = ? AND scope = ?"))
        || !make(m_setMeta, QStringLiteral("UPDATE meta SET value = ? WHERE key = ?"))) {
        return QStringLiteral("cannot prepare the statements on %1").arg(m_path);
    }
    return std::nullopt;
}

// Brings a compared list up to date by position, where row i of the list is position i in the
// file. Going from A, B, C to A, X updates position 1 and deletes from position 2 on. Removing the
// first row shifts the rest, so A, B, C to B, C updates 0 and 1 and deletes 2; for the short lists
// handled here that is cheap.
std::optional<QString> StandinDatabase::storeList(const ListView &list, Stored &stored)
{
    const std::vector<Json> &rows = *list.rows;
    const std::size_t before = stored.count;
    const std::size_t now = rows.size();
    auto bodyOf = [](const Json &row) { return QString::fromStdString(row.dump()); };
    // Goes over the positions both versions have and skips equal rows. It relies on stored.rows
    // holding as many rows as stored.count says.
    for (std::size_t i = 0; i < std::min(before, now); ++i) {
        if (stored.rows[i] == rows[i]) {
            continue;
        }
        m_update->bindValue(0, bodyOf(rows[i]));
        m_update->bindValue(1, list.key.kind);
        m_update->bindValue(2, scopeOf(list.key));
        m_update->bindValue(3, qint64(i));
        if (!m_update->exec()) {
            return errorOf(*m_update);
        }
    }
    // Removes the tail of a list that became shorter; after 5 rows shrink to 3, positions 3 and 4
    // go.
    if (now < before) {
        m_deleteFrom->bindValue(0, list.key.kind);
        m_deleteFrom->bindValue(1, scopeOf(list.key));
        m_deleteFrom->bindValue(2, qint64(now));
        if (!m_deleteFrom->exec()) {
            return errorOf(*m_deleteFrom);
        }
    }
    // Adds the rows past the old end. This loop does not run when the list kept its length or
    // shrank.
    for (std::size_t i = before; i < now; ++i) {
        m_insert->bindValue(0, list.key.kind);
        m_insert->bindValue(1, scopeOf(list.key));
        m_insert->bindValue(2, qint64(i));
        m_insert->bindValue(3, bodyOf(rows[i]));
        if (!m_insert->exec()) {
            return errorOf(*m_insert);
        }
    }
    // `stored` is a working copy made by store(), which takes it over after the commit.
    stored.count = now;
    stored.rows = rows;
    return std::nullopt;
}

// Writes a tracked list by row key. Keys stay with their rows and may have gaps: if key 1 of 0, 1,
// 2 is removed and key 2 changed, position 1 is deleted, position 2 replaced, and nothing is
// renumbered.
std::optional<QString> StandinDatabase::storeChanges(const ListView &list)
{
    const RowList &rows = *list.tracked;
    for (const qint64 key : rows.removedKeys()) {
        m_deleteRow->bindValue(0, list.key.kind);
        m_deleteRow->bindValue(1, scopeOf(list.key));
        m_deleteRow->bindValue(2, key);
        if (!m_deleteRow->exec()) {
            return errorOf(*m_deleteRow);
        }
    }
    for (const qint64 key : rows.changedKeys()) {
        const Json *row = rows.row(key);
        if (!row) {
            continue; // added or changed, then removed: gone above
        }
        // The changed keys cover added and altered rows alike, so one statement has to serve both:
        // it inserts an unknown position and replaces a known one.
        m_upsert->bindValue(0, list.key.kind);
        m_upsert->bindValue(1, scopeOf(list.key));
        m_upsert->bindValue(2, key);
        m_upsert->bindValue(3, QString::fromStdString(row->dump()));
        if (!m_upsert->exec()) {
            return errorOf(*m_upsert);
        }
    }
    return std::nullopt;
}

// `lists` must name all lists the file should hold, since a stored list that is missing from it is
// deleted. Either the whole change is committed or the file stays as it was, and then the reason
// is returned.
std::optional<QString> StandinDatabase::store(const std::vector<ListView> &lists, qint64 nextNumber)
{
    // Set by prepare(), the last step of opening, so this also catches a file whose opening failed
    // or that was closed.
    if (!m_insert) {
        return QStringLiteral("the data file is not open");
    }
    // What changed, decided before anything is written: the copies of the stored rows are only
    // replaced once the transaction has committed.
    std::vector<const ListView *> changed;
    std::set<ListKey> present;
    for (const ListView &list : lists) {
        present.insert(list.key);
        const auto it = m_stored.find(list.key);
        if (list.tracked) {
            // Frees the copy made on opening. Swapping with an empty vector gives the memory back,
            // which clear() need not do.
            if (it != m_stored.end() && !it->second.rows.empty()) {
                std::vector<Json>().swap(it->second.rows); // the list names its changes itself
            }
            // A tracked list not yet in m_stored is taken up even without changes. It then gets an
            // entry there, by which its later disappearance can be noticed.
            if (list.tracked->hasChanges() || it == m_stored.end()) {
                changed.push_back(&list);
            }
            continue;
        }
        // The counts are compared first, so lists of different length are settled without
        // comparing rows.
        const bool same = it != m_stored.end() && it->second.count == list.rows->size() && it->second.rows == *list.rows;
        // A new list without rows needs no entry, as there is nothing in the file to delete for it
        // later.
        const bool emptyAndAbsent = it == m_stored.end() && list.rows->empty();
        if (!same && !emptyAndAbsent) {
            changed.push_back(&list);
        }
    }
    // Lists the file still has but the backend no longer names, such as those of a deleted team.
    std::vector<ListKey> removed;
    for (const auto &[key, stored] : m_stored) {
        if (!present.count(key)) {
            removed.push_back(key);
        }
    }
    // With nothing to write, no transaction is opened and the file is not touched.
    if (changed.empty() && removed.empty() && nextNumber == m_nextNumber) {
        return std::nullopt;
    }

    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        return QStringLiteral("cannot begin a transaction: %1").arg(db.lastError().text());
    }
    // The new entries for m_stored are collected here and put in place after the commit, so a
    // rollback leaves m_stored matching the file.
    std::map<ListKey, Stored> updated;
    std::optional<QString> failure;
    for (const ListView *list : changed) {
        if (list->tracked) {
            if ((failure = storeChanges(*list))) {
                break;
            }
            // A tracked list leaves just its row count behind, with no copy of the rows.
            updated[list->key] = Stored{{}, list->tracked->size()};
            continue;
        }
        const auto it = m_stored.find(list->key);
        // A copy, because storeList() overwrites it while the transaction can still fail. A list
        // the file does not have yet starts from zero rows, so all its rows are inserted.
        Stored stored = it == m_stored.end() ? Stored{} : it->second;
        if ((failure = storeList(*list, stored))) {
            break;
        }
        updated[list->key] = std::move(stored);
    }
    // The failure test in the condition skips the loop after an earlier error and ends it at the
    // first error of its own.
    for (std::size_t i = 0; !failure && i < removed.size(); ++i) {
        m_deleteList->bindValue(0, removed[i].kind);
        m_deleteList->bindValue(1, scopeOf(removed[i]));
        if (!m_deleteList->exec()) {
            failure = errorOf(*m_deleteList);
        }
    }
    // Written in the same transaction as the rows, so the file cannot hold rows with new ids next
    // to an old counter that would give those ids out again.
    if (!failure && nextNumber != m_nextNumber) {
        m_setMeta->bindValue(0, QString::number(nextNumber));
        m_setMeta->bindValue(1, QStringLiteral("next_number"));
        if (!m_setMeta->exec()) {
            failure = errorOf(*m_setMeta);
        }
    }
    // A failed commit is treated like a failed statement and rolled back below.
    if (!failure && !db.commit()) {
        failure = db.lastError().text();
    }
    if (failure) {
        db.rollback();
        return QStringLiteral("cannot write %1: %2").arg(m_path, *failure);
    }
    // The tracked lists are told after the commit, not as they are written: after a rollback their
    // changes are still not in the file.
    for (const ListView *list : changed) {
        if (list->tracked) {
            list->tracked->stored();
        }
    }
    for (auto &[key, stored] : updated) {
        m_stored[key] = std::move(stored);
    }
    // Once forgotten here, a list that comes back under the same key counts as new and is written
    // in full.
    for (const ListKey &key : removed) {
        m_stored.erase(key);
    }
    m_nextNumber = nextNumber;
    return std::nullopt;
}

} // namespace standin
