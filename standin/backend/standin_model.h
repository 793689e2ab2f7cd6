#pragma once

#include "backend/json_fields.h"
#include "utils/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace standin {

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

    std::vector<Json> applications;    // team-application maps
    std::vector<Json> trackedKeywords; // {"id", "team_id", "application_id", "keyword", "country"}
    std::vector<Json> ranks;           // rank maps by "id"
    // Where each tracked keyword stands in `trackedKeywords`, by application, keyword and country;
    // brought up to date like the rank index below, and dropped when a tracked keyword is removed.
    QHash<QString, std::size_t> trackedIndex;
    std::size_t trackedIndexed = 0;
    // Where each rank id stands in `ranks`. Ranks are appended or replaced in place, so the index
    // is brought up to date by indexing the ranks appended since the last look-up; it is dropped
    // when ranks are removed (with their tracked keyword).
    QHash<QString, std::size_t> rankIndex;
    std::size_t ranksIndexed = 0;
    std::vector<Json> rankSnapshots;
    std::vector<Json> versions;
    std::vector<Json> folders;
    std::vector<Json> subscriptions;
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
    Json *rank(const QString &id)
    {
        for (; ranksIndexed < ranks.size(); ++ranksIndexed) {
            const QString id = field(ranks[ranksIndexed], "id");
            if (!rankIndex.contains(id)) {
                rankIndex.insert(id, ranksIndexed);
            }
        }
        const auto it = rankIndex.constFind(id);
        return it == rankIndex.cend() ? nullptr : &ranks[*it];
    }
    static QString trackedKey(const QString &applicationId, const QString &keyword, const QString &country)
    {
        return applicationId + QLatin1Char('\n') + keyword + QLatin1Char('\n') + country;
    }
    Json *tracked(const QString &applicationId, const QString &keyword, const QString &country)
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
