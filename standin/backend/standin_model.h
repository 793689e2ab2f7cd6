#pragma once

#include "backend/json_fields.h"
#include "utils/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace standin {

// A list of JSON rows that knows what changed since it was last stored, so that storing it
// writes those rows alone. Each row has a key, its place in the order of the list as stored:
// rows are added at the end (with a key above every other), changed in place through `edit`, or
// removed; the rows can be read as a vector, never changed behind the list's back.
class RowList {
public:
    using const_iterator = std::vector<Json>::const_iterator;
    using const_reverse_iterator = std::vector<Json>::const_reverse_iterator;

    RowList() = default;
    // The rows as stored, with their keys (ascending): nothing changed yet.
    RowList(std::vector<Json> rows, std::vector<qint64> keys) : m_rows(std::move(rows)), m_keys(std::move(keys))
    {
        m_nextKey = m_keys.empty() ? 0 : m_keys.back() + 1;
    }

    const std::vector<Json> &rows() const { return m_rows; }
    const std::vector<qint64> &keys() const { return m_keys; }
    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const Json &operator[](std::size_t i) const { return m_rows[i]; }
    const_iterator begin() const { return m_rows.begin(); }
    const_iterator end() const { return m_rows.end(); }
    const_reverse_iterator rbegin() const { return m_rows.rbegin(); }
    const_reverse_iterator rend() const { return m_rows.rend(); }

    void push_back(Json row)
    {
        m_rows.push_back(std::move(row));
        m_keys.push_back(m_nextKey);
        m_changed.insert(m_nextKey++);
    }
    // The row at `i`, to be changed: it is stored again.
    Json &edit(std::size_t i)
    {
        m_changed.insert(m_keys[i]);
        return m_rows[i];
    }
    // Removes the rows `remove` is true of; gives how many went.
    template <class Predicate>
    std::size_t removeIf(Predicate remove)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            if (remove(std::as_const(m_rows[i]))) {
                m_removed.push_back(m_keys[i]);
                continue;
            }
            if (kept != i) {
                m_rows[kept] = std::move(m_rows[i]);
                m_keys[kept] = m_keys[i];
            }
            ++kept;
        }
        const std::size_t gone = m_rows.size() - kept;
        m_rows.resize(kept);
        m_keys.resize(kept);
        if (gone > 0) {
            m_idIndex.clear();
            m_idIndexed = 0;
        }
        return gone;
    }

    // Where the first row whose "id" is `id` stands. Rows added since the last look-up are
    // indexed now; an edit keeps a row's id.
    std::optional<std::size_t> indexOfId(const QString &id) const
    {
        for (; m_idIndexed < m_rows.size(); ++m_idIndexed) {
            const QString rowId = field(m_rows[m_idIndexed], "id");
            if (!m_idIndex.contains(rowId)) {
                m_idIndex.insert(rowId, m_idIndexed);
            }
        }
        const auto it = m_idIndex.constFind(id);
        return it == m_idIndex.cend() ? std::nullopt : std::optional<std::size_t>(*it);
    }

    // What changed since the last `stored`: the keys of rows added or changed (some may have
    // been removed since) and of rows removed.
    const std::set<qint64> &changedKeys() const { return m_changed; }
    const std::vector<qint64> &removedKeys() const { return m_removed; }
    bool hasChanges() const { return !m_changed.empty() || !m_removed.empty(); }
    // The row of a key (null when it was removed).
    const Json *row(qint64 key) const
    {
        const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
        return it != m_keys.end() && *it == key ? &m_rows[std::size_t(it - m_keys.begin())] : nullptr;
    }
    // The changes are in the file now.
    void stored()
    {
        m_changed.clear();
        m_removed.clear();
    }

private:
    std::vector<Json> m_rows;
    std::vector<qint64> m_keys;
    qint64 m_nextKey = 0;
    std::set<qint64> m_changed;
    std::vector<qint64> m_removed;
    mutable QHash<QString, std::size_t> m_idIndex;
    mutable std::size_t m_idIndexed = 0;
};

// Where the row whose "id" is `id` stands in the list.
inline std::optional<std::size_t> indexById(const RowList &list, const QString &id) { return list.indexOfId(id); }

// What the backend holds: its users and their teams, each team with its members, invitations and
// data lists.
struct User {
    qint64 id = 0;
    QString uid;
    QString email;
    QString name;
    QStringList teamOrder;
};

struct Member {
    qint64 userId;
    QString role;
    QString joinedAt;
};

struct Invite {
    QString id;
    QString email;
    QString role;
    QString createdAt;
    QString expiresAt;
    std::optional<QString> acceptedAt;
    QString invitedBy;
};

struct Team {
    QString id;
    QString name;
    Json avatar;
    QString createdAt;
    std::vector<Member> members;
    std::vector<Invite> invites;

    RowList applications;    // team-application maps
    RowList trackedKeywords; // {"id", "team_id", "application_id", "keyword", "country"}
    RowList ranks;           // rank maps by "id"
    // Where each tracked keyword stands in `trackedKeywords`, by application, keyword and country;
    // brought up to date like the rank index below, and dropped when a tracked keyword is removed.
    QHash<QString, std::size_t> trackedIndex;
    std::size_t trackedIndexed = 0;
    // Where each rank id stands in `ranks`. Ranks are appended or replaced in place, so the index
    // is brought up to date by indexing the ranks appended since the last look-up; it is dropped
    // when ranks are removed (with their tracked keyword).
    QHash<QString, std::size_t> rankIndex;
    std::size_t ranksIndexed = 0;
    RowList rankSnapshots;
    RowList versions;
    RowList folders;
    RowList subscriptions;
    // subscription id -> SHA-256 of the webhook address: the address is a secret and this
    // backend never posts to it, so only its digest is kept (in memory and in the data file).
    std::map<QString, QString> webhooks;

    const Member *member(qint64 userId) const
    {
        for (const auto &m : members) {
            if (m.userId == userId) {
                return &m;
            }
        }
        return nullptr;
    }
    // Where the rank of the id stands in `ranks`.
    std::optional<std::size_t> rank(const QString &id)
    {
        for (; ranksIndexed < ranks.size(); ++ranksIndexed) {
            const QString id = field(ranks[ranksIndexed], "id");
            if (!rankIndex.contains(id)) {
                rankIndex.insert(id, ranksIndexed);
            }
        }
        const auto it = rankIndex.constFind(id);
        return it == rankIndex.cend() ? std::nullopt : std::optional<std::size_t>(*it);
    }
    static QString trackedKey(const QString &applicationId, const QString &keyword, const QString &country)
    {
        return applicationId + QLatin1Char('\n') + keyword + QLatin1Char('\n') + country;
    }
    const Json *tracked(const QString &applicationId, const QString &keyword, const QString &country)
    {
        for (; trackedIndexed < trackedKeywords.size(); ++trackedIndexed) {
            const Json &row = trackedKeywords[trackedIndexed];
            const QString key = trackedKey(field(row, "application_id"), field(row, "keyword"), field(row, "country"));
            if (!trackedIndex.contains(key)) {
                trackedIndex.insert(key, trackedIndexed);
            }
        }
        const auto it = trackedIndex.constFind(trackedKey(applicationId, keyword, country));
        return it == trackedIndex.cend() ? nullptr : &trackedKeywords[*it];
    }
    void trackedKeywordsRemoved()
    {
        trackedIndex.clear();
        trackedIndexed = 0;
    }
    void ranksRemoved()
    {
        rankIndex.clear();
        ranksIndexed = 0;
    }
    int ownerCount() const
    {
        return int(std::count_if(members.begin(), members.end(), [](const Member &m) { return m.role == QLatin1String("owner"); }));
    }
};

} // namespace standin
