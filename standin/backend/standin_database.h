#pragma once

#include "backend/standin_model.h"
#include "utils/json.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class QSqlQuery;

namespace standin {

// The stand-in backend's data in one SQLite file (Qt SQL, WAL): ordered lists of JSON rows, each
// list named by a kind ("applications", "members", ...) and a scope (the team id for a team's
// data, empty for data of the whole backend), plus the next number the backend hands out. A row
// is kept under its list and its key (the row's place in the list's order).
//
// `store` writes only what changed since the last load or store, in one transaction: a process
// killed at any moment leaves the file as of the last committed store. The lists that grow with
// use (RowList) name their changed rows themselves, so a write costs the same however much is
// stored; the small lists made for the occasion are compared with what was stored.
class StandinDatabase {
public:
    // The layout this build writes. A file of a newer layout is refused; a file of an older
    // layout is upgraded in place, in one transaction, before it is read. Layout 2: a row's
    // position is its key in the list's order (layout 1 numbered them 0, 1, 2, ..., which
    // layout 2 reads as they are).
    static constexpr int kSchemaVersion = 2;

    struct ListKey {
        QString kind;
        QString scope;
        bool operator<(const ListKey &other) const { return std::tie(kind, scope) < std::tie(other.kind, other.scope); }
        bool operator==(const ListKey &other) const = default;
    };
    // One list as the backend holds it now: a list made for the occasion (`rows`, compared
    // with what was stored) or a list that names its changes (`tracked`; told once they are
    // stored).
    struct ListView {
        ListKey key;
        const std::vector<Json> *rows = nullptr;
        RowList *tracked = nullptr;
    };
    struct Contents {
        std::map<ListKey, RowList> lists;
        qint64 nextNumber = 1;
        bool fresh = true; // the file was created now (or held no data yet)
    };

    StandinDatabase();
    ~StandinDatabase();
    StandinDatabase(const StandinDatabase &) = delete;
    StandinDatabase &operator=(const StandinDatabase &) = delete;

    // Opens (or creates) the file and reads it. On failure gives the reason and leaves the file
    // as it was: an unreadable file, one that is not a stand-in database or one of a newer
    // layout is never emptied or rewritten, and a file this call created is removed again. A
    // file or folder that cannot be written (read-only, disk full) is refused as such.
    std::optional<QString> open(const QString &path, Contents &contents);

    // Stores the given lists (every list of the backend; lists missing from `lists` are
    // deleted) and the next number, in one transaction. Gives the reason on failure, after a
    // rollback (the file then holds the previous store).
    std::optional<QString> store(const std::vector<ListView> &lists, qint64 nextNumber);

    QString path() const { return m_path; }

private:
    struct Stored {
        std::vector<Json> rows; // a copy of the rows as stored (empty for a tracked list)
        std::size_t count = 0;
    };

    std::optional<QString> openFile(const QString &path, Contents &contents);
    std::optional<QString> prepare();
    std::optional<QString> storeList(const ListView &list, Stored &stored);
    std::optional<QString> storeChanges(const ListView &list);
    void close();

    QString m_path;
    QString m_connection;
    std::map<ListKey, Stored> m_stored;
    qint64 m_nextNumber = 1;
    std::unique_ptr<QSqlQuery> m_insert;
    std::unique_ptr<QSqlQuery> m_update;
    std::unique_ptr<QSqlQuery> m_upsert;
    std::unique_ptr<QSqlQuery> m_deleteRow;
    std::unique_ptr<QSqlQuery> m_deleteFrom;
    std::unique_ptr<QSqlQuery> m_deleteList;
    std::unique_ptr<QSqlQuery> m_setMeta;
};

} // namespace standin
