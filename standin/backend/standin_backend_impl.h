/*
 * Keeps users, teams and the backend-wide lists in memory and ties them to the data file. lists()
 * lays this state out as views for StandinDatabase::store(), and restore() rebuilds it from what
 * was read, so the two have to agree on kinds and field names. Rows that belong to a team hang off
 * its Team and are filed under the team's id. The counter behind newId() is stored along with the
 * lists. Until openData() has put a database in place, store() returns without writing and the
 * state lives in memory alone.
 */
#pragma once

// The backend's state and its routes, shared by the files that answer each family of routes
// (routes_*.cpp), the data file (standin_data_file.cpp) and the backend itself.

#include "backend/api_reply.h"
#include "backend/id_token_verifier.h"
#include "backend/json_fields.h"
#include "backend/standin_backend.h"
#include "backend/standin_database.h"
#include "backend/standin_model.h"
#include "utils/json.h"

#include <QDateTime>
#include <QSet>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace standin {

struct StandinBackend::Impl {
    IdTokenVerifier verifier;
    QString projectId;
    // Seconds since the Unix epoch. It is a replaceable function, so code that needs the time
    // should call now() rather than read the system clock itself.
    std::function<std::int64_t()> now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    };

    // Held by value: adding a user can move the others, so a User reference must not be kept
    // across a push_back. The teams below are held by pointer and stay at their address when that
    // vector grows.
    std::vector<User> users;
    std::vector<std::unique_ptr<Team>> teams;
    RowList competitors;                               // {"app_id", "competitor"}, in the order added
    std::map<QString, std::size_t> competitorIndex;    // where each app id stands in `competitors`
    RowList metricsSnapshots;
    RowList feedback;
    // The next id to hand out. It is stored with the lists, so a restart carries on counting
    // instead of giving out a used number.
    qint64 nextNumber = 1;

    std::function<std::optional<QString>(const QString &uid)> deleteSignInAccount;

    // `verifier` is declared before `projectId` and is therefore initialised first, from the still
    // intact `project`. Swapping the two declarations would hand it a string already moved from.
    explicit Impl(QString project) : verifier(project), projectId(std::move(project)) {}

    // now() counts whole seconds, so the millisecond part of this UTC text is .000.
    QString nowText() const
    {
        return QDateTime::fromSecsSinceEpoch(now(), Qt::UTC).toString(Qt::ISODateWithMs);
    }
    // With nextNumber at 7 this returns "7" and leaves 8.
    QString newId() { return QString::number(nextNumber++); }

    // --- the data file ---------------------------------------------------------------------------

    std::unique_ptr<StandinDatabase> database;

    // The views point into `scratch` and into this object, so both must stay alive and unchanged
    // until the views have been used.
    std::vector<StandinDatabase::ListView> lists(std::deque<std::vector<Json>> &scratch);

    struct TeamList {
        const char *kind;
        RowList *rows;
    };
    // Both lists() and restore() go through this table, so a list added here is saved and loaded
    // alike. The kinds are keys in the file: after renaming one, the rows under the old name are
    // not loaded, and the next store() deletes them as a list that is gone.
    static std::vector<TeamList> teamLists(Team &team)
    {
        return {{"applications", &team.applications}, {"tracked_keywords", &team.trackedKeywords},
                {"ranks", &team.ranks},               {"rank_snapshots", &team.rankSnapshots},
                {"versions", &team.versions},         {"folders", &team.folders},
                {"subscriptions", &team.subscriptions}};
    }

    void restore(StandinDatabase::Contents &contents);

    // --- identities and access ---------------------------------------------------------------

    User &authenticate(const HttpRequest &request);
    User *userById(qint64 id);
    Team *teamById(const QString &id);
    Team &memberTeam(const QString &teamId, const User &user);
    Team &headerTeam(const HttpRequest &request, const User &user);
    static void requireWriter(const Team &team, const User &user);
    static void requireOwner(const Team &team, const User &user);
    static Json parseBody(const HttpRequest &request);
    static Json objectBody(const HttpRequest &request);

    // --- maps ----------------------------------------------------------------------------------

    Json teamMap(const Team &team, const User &user) const;
    Json inviteMap(const Invite &invite) const;
    std::vector<Team *> teamsOf(const User &user);
    Team &createTeam(const User &user, const QString &name, Json avatar);
    static std::optional<std::size_t> applicationIndex(const Team &team, const QString &applicationId);
    static const Json *application(const Team &team, const QString &applicationId);

    // --- routes ----------------------------------------------------------------------------------

    HttpReply route(const HttpRequest &request);
    HttpReply authRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m);
    HttpReply teamRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m);
    HttpReply teamApplicationRoutes(const HttpRequest &request, User &user, Team &team, const QStringList &p, const QByteArray &m);
    HttpReply trackedKeywordRoutes(const HttpRequest &request, User &user, Team &team, const QStringList &p, const QByteArray &m);
    HttpReply subscriptionRoutes(const HttpRequest &request, User &user, Team &team, const QStringList &p, const QByteArray &m);
    Json storeRank(Team &team, const Json &rank, QSet<QString> &knownApplications);
    HttpReply rankRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m);
    HttpReply snapshotRoutes(const HttpRequest &request, User &user, const QByteArray &m);
    HttpReply competitorRoutes(const HttpRequest &request, const QStringList &p, const QByteArray &m);
    HttpReply versionRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m);
    HttpReply folderRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m);

    // --- dashboard -----------------------------------------------------------------------------

    static qint64 integer(const Json &map, const char *key);
    static bool flag(const Json &map, const char *key);
    Json overview(const Team &team) const;
    Json changes(Team &team);
};

} // namespace standin
