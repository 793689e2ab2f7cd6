#include "backend/standin_backend.h"

#include "backend/id_token_verifier.h"
#include "backend/rank_periods.h"
#include "backend/standin_database.h"
#include "utils/json.h"
#include "utils/outside_json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <climits>
#include <limits>

#include <algorithm>
#include <chrono>
#include <deque>
#include <cstdio>
#include <vector>

namespace standin {

namespace {

// An error answer: the status and the JSON "message".
struct ApiError {
    int status;
    QString message;
};

[[noreturn]] void fail(int status, const QString &message) { throw ApiError{status, message}; }

std::string s(const QString &text) { return text.toStdString(); }
QString q(const std::string &text) { return QString::fromStdString(text); }

// The text form of a JSON value (ids may come as numbers or texts).
QString textOf(const Json &value)
{
    if (value.is_string()) {
        return q(value.get<std::string>());
    }
    if (value.is_number_unsigned()) {
        return QString::number(value.get<quint64>());
    }
    if (value.is_number_integer()) {
        return QString::number(value.get<qint64>());
    }
    if (value.is_null()) {
        return {};
    }
    return q(value.dump());
}

QString field(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? QString() : textOf(*it);
}

// Whether the field holds this text, in its text form (ids may come as numbers or texts).
bool sameText(const Json &object, const char *key, const std::string &text)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) {
        return it->get_ref<const std::string &>() == text;
    }
    return it != object.end() && s(textOf(*it)) == text;
}

QString requiredText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) {
        fail(422, QStringLiteral("The %1 field is required.").arg(QLatin1String(key)));
    }
    return q(it->get<std::string>());
}

// A report's webhook must be a Slack incoming-webhook address, as the application requires; an
// empty one clears it.
void checkSlackWebhook(const QString &address)
{
    if (!address.isEmpty() && !address.startsWith(QLatin1String("https://hooks.slack.com/"))) {
        fail(422, QStringLiteral("The slack_webhook_url field must be a Slack webhook address."));
    }
}

void checkSlackWebhookIn(const Json &body)
{
    const auto url = body.find("slack_webhook_url");
    if (url != body.end()) {
        checkSlackWebhook(textOf(*url));
    }
}

qint64 requiredInteger(const Json &object, const char *key)
{
    const auto it = object.find(key);
    const std::optional<std::int64_t> value = it != object.end() && it->is_number_integer() ? jsonInt64(*it) : std::nullopt;
    if (!value) {
        fail(422, QStringLiteral("The %1 field must be an integer.").arg(QLatin1String(key)));
    }
    return *value;
}

bool validRole(const QString &role)
{
    return role == QLatin1String("owner") || role == QLatin1String("member") || role == QLatin1String("viewer");
}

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
    // Where each rank id stands in `ranks`. Ranks are only ever appended or replaced in place,
    // so the index is brought up to date by indexing the ranks appended since the last look-up.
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
    int ownerCount() const
    {
        return int(std::count_if(members.begin(), members.end(), [](const Member &m) { return m.role == QLatin1String("owner"); }));
    }
};

Json *findById(std::vector<Json> &list, const QString &id)
{
    for (Json &item : list) {
        if (field(item, "id") == id) {
            return &item;
        }
    }
    return nullptr;
}

// Merges the keys of `patch` into `target` (later keys win, new keys go to the end).
void merge(Json &target, const Json &patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        target[it.key()] = *it;
    }
}

HttpReply json(int status, const Json &value) { return {status, QByteArray::fromStdString(value.dump())}; }
HttpReply noContent() { return {204, {}}; }

// A list answer written straight from the held rows (no copy of the list first).
HttpReply jsonList(int status, const std::vector<Json> &rows)
{
    std::string text = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += rows[i].dump();
    }
    text += ']';
    return {status, QByteArray::fromStdString(text)};
}

} // namespace

struct StandinBackend::Impl {
    IdTokenVerifier verifier;
    QString projectId;
    std::function<std::int64_t()> now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    };

    std::vector<User> users;
    std::vector<std::unique_ptr<Team>> teams;
    std::map<QString, Json> competitors; // by app id
    std::vector<Json> metricsSnapshots;
    std::vector<Json> feedback;
    qint64 nextNumber = 1;

    std::function<std::optional<QString>(const QString &uid)> deleteSignInAccount;

    explicit Impl(QString project) : verifier(project), projectId(std::move(project)) {}

    QString nowText() const
    {
        return QDateTime::fromSecsSinceEpoch(now(), Qt::UTC).toString(Qt::ISODateWithMs);
    }
    QString newId() { return QString::number(nextNumber++); }

    // --- the data file ---------------------------------------------------------------------------

    std::unique_ptr<StandinDatabase> database;

    // Every list of the backend as the data file keeps it. `scratch` holds the lists made for the
    // occasion (users, teams, members, invitations, webhooks, competitors).
    std::vector<StandinDatabase::ListView> lists(std::deque<std::vector<Json>> &scratch) const
    {
        using Key = StandinDatabase::ListKey;
        std::vector<StandinDatabase::ListView> views;
        scratch.clear();
        auto made = [&](Key key, std::vector<Json> rows) {
            scratch.push_back(std::move(rows));
            views.push_back({std::move(key), &scratch.back(), false});
        };
        std::vector<Json> userRows;
        for (const User &user : users) {
            Json order = Json::array();
            for (const QString &id : user.teamOrder) {
                order.push_back(s(id));
            }
            userRows.push_back(Json{{"id", user.id}, {"uid", s(user.uid)}, {"email", s(user.email)}, {"name", s(user.name)},
                                    {"team_order", order}});
        }
        made({QStringLiteral("users"), {}}, std::move(userRows));
        std::vector<Json> teamRows;
        for (const auto &team : teams) {
            teamRows.push_back(Json{{"id", s(team->id)}, {"name", s(team->name)}, {"avatar", team->avatar}, {"created_at", s(team->createdAt)}});
        }
        made({QStringLiteral("teams"), {}}, std::move(teamRows));
        for (const auto &team : teams) {
            std::vector<Json> members;
            for (const Member &member : team->members) {
                members.push_back(Json{{"user_id", member.userId}, {"role", s(member.role)}, {"joined_at", s(member.joinedAt)}});
            }
            made({QStringLiteral("members"), team->id}, std::move(members));
            std::vector<Json> invites;
            for (const Invite &invite : team->invites) {
                invites.push_back(Json{{"id", s(invite.id)},
                                       {"email", s(invite.email)},
                                       {"role", s(invite.role)},
                                       {"created_at", s(invite.createdAt)},
                                       {"expires_at", s(invite.expiresAt)},
                                       {"accepted_at", invite.acceptedAt ? Json(s(*invite.acceptedAt)) : Json()},
                                       {"invited_by", s(invite.invitedBy)}});
            }
            made({QStringLiteral("invites"), team->id}, std::move(invites));
            std::vector<Json> webhooks;
            for (const auto &[subscription, address] : team->webhooks) {
                webhooks.push_back(Json{{"subscription_id", s(subscription)}, {"address_sha256", s(address)}});
            }
            made({QStringLiteral("webhooks"), team->id}, std::move(webhooks));
            for (const auto &[kind, rows, appendOnly] : teamLists(*team)) {
                views.push_back({{QLatin1String(kind), team->id}, rows, appendOnly});
            }
        }
        std::vector<Json> competitorRows;
        for (const auto &[appId, competitor] : competitors) {
            competitorRows.push_back(Json{{"app_id", s(appId)}, {"competitor", competitor}});
        }
        made({QStringLiteral("competitors"), {}}, std::move(competitorRows));
        views.push_back({{QStringLiteral("metrics_snapshots"), {}}, &metricsSnapshots, true});
        views.push_back({{QStringLiteral("feedback"), {}}, &feedback, true});
        return views;
    }

    struct TeamList {
        const char *kind;
        std::vector<Json> *rows;
        bool appendOnly;
    };
    static std::vector<TeamList> teamLists(Team &team)
    {
        return {{"applications", &team.applications, false},   {"tracked_keywords", &team.trackedKeywords, false},
                {"ranks", &team.ranks, false},                 {"rank_snapshots", &team.rankSnapshots, true},
                {"versions", &team.versions, false},           {"folders", &team.folders, false},
                {"subscriptions", &team.subscriptions, false}};
    }

    // Takes the data read from the file in place of what this backend holds.
    void restore(StandinDatabase::Contents &contents)
    {
        using Key = StandinDatabase::ListKey;
        auto take = [&contents](const QString &kind, const QString &scope) {
            const auto it = contents.lists.find(Key{kind, scope});
            return it == contents.lists.end() ? std::vector<Json>() : std::move(it->second);
        };
        auto text = [](const Json &row, const char *key) { return q(row.at(key).get<std::string>()); };
        users.clear();
        teams.clear();
        competitors.clear();
        for (const Json &row : take(QStringLiteral("users"), {})) {
            User user;
            user.id = row.at("id").get<qint64>();
            user.uid = text(row, "uid");
            user.email = text(row, "email");
            user.name = text(row, "name");
            for (const Json &id : row.at("team_order")) {
                user.teamOrder << q(id.get<std::string>());
            }
            users.push_back(user);
        }
        for (const Json &row : take(QStringLiteral("teams"), {})) {
            auto team = std::make_unique<Team>();
            team->id = text(row, "id");
            team->name = text(row, "name");
            team->avatar = row.at("avatar");
            team->createdAt = text(row, "created_at");
            for (const Json &member : take(QStringLiteral("members"), team->id)) {
                team->members.push_back({member.at("user_id").get<qint64>(), text(member, "role"), text(member, "joined_at")});
            }
            for (const Json &row : take(QStringLiteral("invites"), team->id)) {
                Invite invite;
                invite.id = text(row, "id");
                invite.email = text(row, "email");
                invite.role = text(row, "role");
                invite.createdAt = text(row, "created_at");
                invite.expiresAt = text(row, "expires_at");
                if (!row.at("accepted_at").is_null()) {
                    invite.acceptedAt = text(row, "accepted_at");
                }
                invite.invitedBy = text(row, "invited_by");
                team->invites.push_back(invite);
            }
            for (const Json &row : take(QStringLiteral("webhooks"), team->id)) {
                team->webhooks[text(row, "subscription_id")] = text(row, "address_sha256");
            }
            for (const auto &[kind, rows, appendOnly] : teamLists(*team)) {
                *rows = take(QLatin1String(kind), team->id);
            }
            teams.push_back(std::move(team));
        }
        for (const Json &row : take(QStringLiteral("competitors"), {})) {
            competitors[text(row, "app_id")] = row.at("competitor");
        }
        metricsSnapshots = take(QStringLiteral("metrics_snapshots"), {});
        feedback = take(QStringLiteral("feedback"), {});
        nextNumber = contents.nextNumber;
    }

    // --- identities and access ---------------------------------------------------------------

    User &authenticate(const HttpRequest &request)
    {
        const QByteArray header = request.header("authorization");
        if (!header.startsWith("Bearer ")) {
            fail(401, QStringLiteral("Unauthenticated."));
        }
        const auto claims = verifier.verify(header.mid(7).trimmed(), now());
        if (!claims) {
            fail(401, QStringLiteral("Unauthenticated."));
        }
        for (User &user : users) {
            if (user.uid == claims->uid) {
                if (!claims->email.isEmpty()) {
                    user.email = claims->email;
                }
                return user;
            }
        }
        User user;
        user.id = nextNumber++;
        user.uid = claims->uid;
        user.email = claims->email;
        user.name = claims->name.isEmpty() ? claims->email.section(QLatin1Char('@'), 0, 0) : claims->name;
        users.push_back(user);
        return users.back();
    }

    User *userById(qint64 id)
    {
        for (User &user : users) {
            if (user.id == id) {
                return &user;
            }
        }
        return nullptr;
    }

    Team *teamById(const QString &id)
    {
        for (auto &team : teams) {
            if (team->id == id) {
                return team.get();
            }
        }
        return nullptr;
    }

    Team &memberTeam(const QString &teamId, const User &user)
    {
        Team *team = teamById(teamId);
        if (!team) {
            fail(404, QStringLiteral("Team not found."));
        }
        if (!team->member(user.id)) {
            fail(403, QStringLiteral("You are not a member of this team."));
        }
        return *team;
    }

    Team &headerTeam(const HttpRequest &request, const User &user)
    {
        const QByteArray teamId = request.header("x-team-id");
        if (teamId.isEmpty()) {
            fail(400, QStringLiteral("The X-Team-Id header is required."));
        }
        return memberTeam(QString::fromUtf8(teamId), user);
    }

    static void requireWriter(const Team &team, const User &user)
    {
        if (team.member(user.id)->role == QLatin1String("viewer")) {
            fail(403, QStringLiteral("Viewers cannot change the team's data."));
        }
    }

    static void requireOwner(const Team &team, const User &user)
    {
        if (team.member(user.id)->role != QLatin1String("owner")) {
            fail(403, QStringLiteral("Only an owner of the team can do this."));
        }
    }

    static Json parseBody(const HttpRequest &request)
    {
        if (request.body.isEmpty()) {
            return Json::object();
        }
        try {
            return parseOutsideJson<Json>(std::string_view(request.body.constData(), std::size_t(request.body.size())));
        } catch (const Json::exception &) {
            fail(400, QStringLiteral("The body is not valid JSON."));
        }
    }

    static Json objectBody(const HttpRequest &request)
    {
        Json body = parseBody(request);
        if (!body.is_object()) {
            fail(422, QStringLiteral("The body must be a JSON object."));
        }
        return body;
    }

    // --- maps ----------------------------------------------------------------------------------

    Json teamMap(const Team &team, const User &user) const
    {
        Json map = Json::object();
        map["id"] = s(team.id);
        map["name"] = s(team.name);
        map["avatar"] = team.avatar;
        map["role"] = s(team.member(user.id)->role);
        map["member_count"] = team.members.size();
        map["created_at"] = s(team.createdAt);
        return map;
    }

    Json inviteMap(const Invite &invite) const
    {
        Json map = Json::object();
        map["id"] = s(invite.id);
        map["email"] = s(invite.email);
        map["role"] = s(invite.role);
        map["expires_at"] = s(invite.expiresAt);
        map["accepted_at"] = invite.acceptedAt ? Json(s(*invite.acceptedAt)) : Json();
        map["created_at"] = s(invite.createdAt);
        return map;
    }

    std::vector<Team *> teamsOf(const User &user)
    {
        std::vector<Team *> mine;
        for (auto &team : teams) {
            if (team->member(user.id)) {
                mine.push_back(team.get());
            }
        }
        std::stable_sort(mine.begin(), mine.end(), [&user](Team *a, Team *b) {
            auto rank = [&user](Team *t) {
                const auto i = user.teamOrder.indexOf(t->id);
                return i < 0 ? std::numeric_limits<qsizetype>::max() : i;
            };
            return rank(a) < rank(b);
        });
        return mine;
    }

    Team &createTeam(const User &user, const QString &name, Json avatar)
    {
        auto team = std::make_unique<Team>();
        team->id = newId();
        team->name = name;
        team->avatar = std::move(avatar);
        team->createdAt = nowText();
        team->members.push_back({user.id, QStringLiteral("owner"), team->createdAt});
        teams.push_back(std::move(team));
        return *teams.back();
    }

    Json *application(Team &team, const QString &applicationId)
    {
        for (Json &entry : team.applications) {
            if (field(entry["application"], "id") == applicationId) {
                return &entry;
            }
        }
        return nullptr;
    }

    // --- routes ----------------------------------------------------------------------------------

    HttpReply route(const HttpRequest &request)
    {
        QStringList p = request.segments;
        if (p.size() < 2 || p[0] != QLatin1String("api") || p[1] != QLatin1String("v1")) {
            fail(404, QStringLiteral("Not found."));
        }
        p = p.mid(2);
        User &user = authenticate(request);
        const QByteArray &m = request.method;
        const QString head = p.value(0);

        if (head == QLatin1String("auth")) {
            return authRoutes(request, user, p, m);
        }
        if (head == QLatin1String("teams")) {
            return teamRoutes(request, user, p, m);
        }
        if (head == QLatin1String("applications") && p.size() == 3 && p[2] == QLatin1String("metadata") && m == "PATCH") {
            Team &team = headerTeam(request, user);
            requireWriter(team, user);
            Json *entry = application(team, p[1]);
            if (!entry) {
                fail(404, QStringLiteral("Application not found."));
            }
            const Json body = objectBody(request);
            Json &app = (*entry)["application"];
            app["app_name"] = s(requiredText(body, "app_name"));
            if (body.contains("icon_url")) {
                app["icon_url"] = body["icon_url"];
            }
            return json(200, *entry);
        }
        if (head == QLatin1String("keyword-ranks")) {
            return rankRoutes(request, user, p, m);
        }
        if (head == QLatin1String("keyword-ranks-snapshots") && p.size() == 1) {
            return snapshotRoutes(request, user, m);
        }
        if (head == QLatin1String("keyword-metrics-snapshots") && p.size() == 1 && m == "GET") {
            const QString platform = request.queryValue(QStringLiteral("platform")).value_or(QString());
            const QString keyword = request.queryValue(QStringLiteral("keyword")).value_or(QString()).toLower();
            const QString country = request.queryValue(QStringLiteral("country")).value_or(QString()).toLower();
            Json list = Json::array();
            for (const Json &snapshot : metricsSnapshots) {
                if (field(snapshot, "platform") == platform && field(snapshot, "keyword") == keyword
                    && field(snapshot, "country") == country) {
                    list.push_back(snapshot);
                }
            }
            return json(200, list);
        }
        if (head == QLatin1String("competitor-apps")) {
            return competitorRoutes(request, p, m);
        }
        if (head == QLatin1String("app-versions")) {
            return versionRoutes(request, user, p, m);
        }
        if (head == QLatin1String("folders")) {
            return folderRoutes(request, user, p, m);
        }
        if (head == QLatin1String("dashboard-stats") && p.size() == 2 && m == "GET") {
            Team &team = headerTeam(request, user);
            if (p[1] == QLatin1String("overview")) {
                return json(200, overview(team));
            }
            if (p[1] == QLatin1String("changes")) {
                return json(200, changes(team));
            }
        }
        if (head == QLatin1String("feedback") && p.size() == 1 && m == "POST") {
            const Json body = objectBody(request);
            requiredText(body, "message");
            feedback.push_back(body);
            return json(201, Json{{"ok", true}});
        }
        fail(404, QStringLiteral("Not found."));
    }

    HttpReply authRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m)
    {
        if (p.size() == 2 && p[1] == QLatin1String("sync") && m == "POST") {
            if (teamsOf(user).empty()) {
                createTeam(user, user.name.isEmpty() ? QStringLiteral("My team") : user.name + QStringLiteral("'s team"), Json());
            }
            Json answer = Json::object();
            answer["user"] = Json{{"id", user.id}, {"email", s(user.email)}, {"name", s(user.name)}};
            return json(200, answer);
        }
        if (p.size() == 2 && p[1] == QLatin1String("invites") && m == "GET") {
            Json list = Json::array();
            for (auto &team : teams) {
                for (const Invite &invite : team->invites) {
                    if (!invite.acceptedAt && invite.email.compare(user.email, Qt::CaseInsensitive) == 0 && !user.email.isEmpty()) {
                        Json map = Json::object();
                        map["id"] = s(invite.id);
                        map["team_name"] = s(team->name);
                        map["team_avatar"] = team->avatar;
                        map["role"] = s(invite.role);
                        map["invited_by"] = s(invite.invitedBy);
                        map["expires_at"] = s(invite.expiresAt);
                        map["created_at"] = s(invite.createdAt);
                        list.push_back(map);
                    }
                }
            }
            return json(200, list);
        }
        if (p.size() == 4 && p[1] == QLatin1String("invites") && m == "POST"
            && (p[3] == QLatin1String("accept") || p[3] == QLatin1String("decline"))) {
            for (auto &team : teams) {
                for (auto it = team->invites.begin(); it != team->invites.end(); ++it) {
                    if (it->id != p[2] || it->acceptedAt || it->email.compare(user.email, Qt::CaseInsensitive) != 0) {
                        continue;
                    }
                    if (p[3] == QLatin1String("accept")) {
                        if (!team->member(user.id)) {
                            team->members.push_back({user.id, it->role, nowText()});
                        }
                        it->acceptedAt = nowText();
                    } else {
                        team->invites.erase(it);
                    }
                    return json(200, Json{{"ok", true}});
                }
            }
            fail(404, QStringLiteral("Invitation not found."));
        }
        if (p.size() == 2 && p[1] == QLatin1String("sole-owner-teams") && m == "GET") {
            Json list = Json::array();
            for (Team *team : teamsOf(user)) {
                if (team->member(user.id)->role == QLatin1String("owner") && team->ownerCount() == 1) {
                    list.push_back(teamMap(*team, user));
                }
            }
            return json(200, list);
        }
        if (p.size() == 2 && p[1] == QLatin1String("me") && m == "DELETE") {
            const Json body = objectBody(request);
            requiredText(body, "password");
            const auto claims = verifier.verify(request.header("authorization").mid(7).trimmed(), now());
            if (!claims || !claims->authTime || now() - *claims->authTime > kRecentSignInSeconds) {
                fail(401, QStringLiteral("Sign in again to delete the account."));
            }
            if (deleteSignInAccount) {
                if (const auto failure = deleteSignInAccount(user.uid)) {
                    fail(502, QStringLiteral("The sign-in account could not be deleted: ") + *failure);
                }
            }
            for (auto it = teams.begin(); it != teams.end();) {
                Team &team = **it;
                team.members.erase(std::remove_if(team.members.begin(), team.members.end(),
                                                  [&user](const Member &mm) { return mm.userId == user.id; }),
                                   team.members.end());
                it = team.members.empty() ? teams.erase(it) : std::next(it);
            }
            const qint64 id = user.id;
            users.erase(std::remove_if(users.begin(), users.end(), [id](const User &u) { return u.id == id; }), users.end());
            return noContent();
        }
        fail(404, QStringLiteral("Not found."));
    }

    HttpReply teamRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m)
    {
        if (p.size() == 1 && m == "GET") {
            Json list = Json::array();
            for (Team *team : teamsOf(user)) {
                list.push_back(teamMap(*team, user));
            }
            return json(200, list);
        }
        if (p.size() == 1 && m == "POST") {
            const Json body = objectBody(request);
            Team &team = createTeam(user, requiredText(body, "name"), body.contains("avatar") ? body["avatar"] : Json());
            return json(201, teamMap(team, user));
        }
        if (p.size() == 2 && p[1] == QLatin1String("reorder") && m == "POST") {
            const Json body = objectBody(request);
            const auto ids = body.find("team_ids");
            if (ids == body.end() || !ids->is_array()) {
                fail(422, QStringLiteral("The team_ids field is required."));
            }
            QStringList order;
            for (const Json &id : *ids) {
                order << textOf(id);
            }
            user.teamOrder = order;
            return json(200, Json{{"ok", true}});
        }
        if (p.size() < 2) {
            fail(404, QStringLiteral("Not found."));
        }
        Team &team = memberTeam(p[1], user);
        const QString sub = p.value(2);
        if (p.size() == 2) {
            if (m == "GET") {
                Json map = teamMap(team, user);
                Json members = Json::array();
                for (const Member &member : team.members) {
                    const User *u = userById(member.userId);
                    members.push_back(Json{{"id", member.userId},
                                           {"name", u ? s(u->name) : std::string()},
                                           {"email", u ? s(u->email) : std::string()},
                                           {"pivot", Json{{"role", s(member.role)}, {"joined_at", s(member.joinedAt)}}}});
                }
                Json invitations = Json::array();
                for (const Invite &invite : team.invites) {
                    invitations.push_back(inviteMap(invite));
                }
                map["users"] = members;
                map["invites"] = invitations;
                return json(200, map);
            }
            if (m == "PUT") {
                requireOwner(team, user);
                const Json body = objectBody(request);
                if (body.contains("name")) {
                    team.name = requiredText(body, "name");
                }
                if (body.contains("avatar")) {
                    team.avatar = body["avatar"];
                }
                return json(200, teamMap(team, user));
            }
            if (m == "DELETE") {
                requireOwner(team, user);
                const QString id = team.id;
                teams.erase(std::remove_if(teams.begin(), teams.end(), [&id](const auto &t) { return t->id == id; }), teams.end());
                return noContent();
            }
        }
        if (p.size() == 3 && m == "POST" && sub == QLatin1String("invite")) {
            requireOwner(team, user);
            const Json body = objectBody(request);
            Invite invite;
            invite.id = newId();
            invite.email = requiredText(body, "email");
            invite.role = body.contains("role") ? requiredText(body, "role") : QStringLiteral("member");
            if (!validRole(invite.role)) {
                fail(422, QStringLiteral("The role must be owner, member or viewer."));
            }
            invite.createdAt = nowText();
            invite.expiresAt = QDateTime::fromSecsSinceEpoch(now() + 7 * 24 * 3600, Qt::UTC).toString(Qt::ISODateWithMs);
            invite.invitedBy = user.name.isEmpty() ? user.email : user.name;
            team.invites.push_back(invite);
            return json(201, inviteMap(invite));
        }
        if (p.size() == 3 && m == "POST" && (sub == QLatin1String("remove-member") || sub == QLatin1String("update-member-role"))) {
            requireOwner(team, user);
            const Json body = objectBody(request);
            const qint64 userId = requiredInteger(body, "user_id");
            auto it = std::find_if(team.members.begin(), team.members.end(), [userId](const Member &mm) { return mm.userId == userId; });
            if (it == team.members.end()) {
                fail(404, QStringLiteral("Member not found."));
            }
            if (sub == QLatin1String("remove-member")) {
                if (userId == user.id) {
                    fail(422, QStringLiteral("Use leave to leave a team."));
                }
                team.members.erase(it);
            } else {
                const QString role = requiredText(body, "role");
                if (!validRole(role)) {
                    fail(422, QStringLiteral("The role must be owner, member or viewer."));
                }
                if (it->role == QLatin1String("owner") && role != QLatin1String("owner") && team.ownerCount() == 1) {
                    fail(422, QStringLiteral("A team needs at least one owner."));
                }
                it->role = role;
            }
            return json(200, Json{{"ok", true}});
        }
        if (p.size() == 3 && m == "POST" && sub == QLatin1String("leave")) {
            const Member *me = team.member(user.id);
            if (me->role == QLatin1String("owner") && team.ownerCount() == 1 && team.members.size() > 1) {
                fail(422, QStringLiteral("Make another member an owner before leaving."));
            }
            team.members.erase(std::remove_if(team.members.begin(), team.members.end(),
                                              [&user](const Member &mm) { return mm.userId == user.id; }),
                               team.members.end());
            if (team.members.empty()) {
                const QString id = team.id;
                teams.erase(std::remove_if(teams.begin(), teams.end(), [&id](const auto &t) { return t->id == id; }), teams.end());
            }
            return json(200, Json{{"ok", true}});
        }
        if (sub == QLatin1String("applications")) {
            return teamApplicationRoutes(request, user, team, p, m);
        }
        if (sub == QLatin1String("tracked-keywords")) {
            return trackedKeywordRoutes(request, user, team, p, m);
        }
        if (sub == QLatin1String("report-subscriptions")) {
            return subscriptionRoutes(request, user, team, p, m);
        }
        fail(404, QStringLiteral("Not found."));
    }

    HttpReply teamApplicationRoutes(const HttpRequest &request, User &user, Team &team, const QStringList &p, const QByteArray &m)
    {
        if (p.size() == 3 && m == "GET") {
            return json(200, Json(team.applications));
        }
        if (p.size() == 3 && m == "POST") {
            requireWriter(team, user);
            Json app = objectBody(request);
            requiredText(app, "app_name");
            app["id"] = s(QStringLiteral("app-") + newId());
            if (!app.contains("app_id") || app["app_id"].is_null()) {
                app["app_id"] = "";
            }
            if (!app.contains("created_at") || !app["created_at"].is_string()) {
                app["created_at"] = s(nowText());
            }
            if (!app.contains("countries") || !app["countries"].is_array()) {
                app["countries"] = Json::array();
            }
            Json entry = Json::object();
            entry["id"] = app["id"];
            entry["countries"] = app["countries"];
            entry["category"] = app.contains("category") && app["category"].is_string() ? app["category"] : Json("myApps");
            entry["sort_order"] = app.contains("sort_order") && app["sort_order"].is_number_integer() ? app["sort_order"] : Json(0);
            entry["folder_id"] = app.contains("folder_id") ? app["folder_id"] : Json();
            entry["application"] = app;
            team.applications.push_back(entry);
            return json(201, entry);
        }
        if (p.size() == 4 && (m == "PUT" || m == "DELETE")) {
            requireWriter(team, user);
            Json *entry = application(team, p[3]);
            if (!entry) {
                fail(404, QStringLiteral("Application not found."));
            }
            if (m == "DELETE") {
                const QString id = p[3];
                team.applications.erase(std::remove_if(team.applications.begin(), team.applications.end(),
                                                       [&id](const Json &e) { return field(e["application"], "id") == id; }),
                                        team.applications.end());
                return noContent();
            }
            Json body = objectBody(request);
            body.erase("id");
            Json &app = (*entry)["application"];
            merge(app, body);
            for (const char *key : {"countries", "category", "sort_order", "folder_id"}) {
                if (body.contains(key)) {
                    (*entry)[key] = body[key];
                }
            }
            return json(200, *entry);
        }
        fail(404, QStringLiteral("Not found."));
    }

    HttpReply trackedKeywordRoutes(const HttpRequest &request, User &user, Team &team, const QStringList &p, const QByteArray &m)
    {
        QSet<QString> knownApplications; // found during this request
        auto addOne = [this, &team, &knownApplications](const Json &item, Json &created, Json &existing) {
            if (!item.is_object()) {
                fail(422, QStringLiteral("Each keyword must be an object."));
            }
            const QString applicationId = requiredText(item, "application_id");
            const QString keyword = requiredText(item, "keyword").toLower();
            const QString country = requiredText(item, "country").toLower();
            if (!knownApplications.contains(applicationId)) {
                if (!application(team, applicationId)) {
                    fail(404, QStringLiteral("Application not found."));
                }
                knownApplications.insert(applicationId);
            }
            if (const Json *tracked = team.tracked(applicationId, keyword, country)) {
                existing.push_back(*tracked);
                return *tracked;
            }
            Json tracked = Json::object();
            tracked["id"] = nextNumber++;
            tracked["team_id"] = s(team.id);
            tracked["application_id"] = s(applicationId);
            tracked["keyword"] = s(keyword);
            tracked["country"] = s(country);
            team.trackedKeywords.push_back(tracked);
            created.push_back(tracked);
            return tracked;
        };
        if (p.size() == 3 && m == "GET") {
            return jsonList(200, team.trackedKeywords);
        }
        if (p.size() == 3 && m == "POST") {
            requireWriter(team, user);
            Json created = Json::array();
            Json existing = Json::array();
            const Json tracked = addOne(objectBody(request), created, existing);
            return json(created.empty() ? 200 : 201, tracked);
        }
        if (p.size() == 4 && p[3] == QLatin1String("bulk") && m == "POST") {
            requireWriter(team, user);
            const Json body = objectBody(request);
            const auto list = body.find("keywords");
            if (list == body.end() || !list->is_array()) {
                fail(422, QStringLiteral("The keywords field is required."));
            }
            Json created = Json::array();
            Json existing = Json::array();
            for (const Json &item : *list) {
                addOne(item, created, existing);
            }
            return json(200, Json{{"created", created}, {"existing", existing}});
        }
        if (p.size() == 4 && m == "DELETE") {
            requireWriter(team, user);
            const QString id = p[3];
            const auto before = team.trackedKeywords.size();
            team.trackedKeywords.erase(std::remove_if(team.trackedKeywords.begin(), team.trackedKeywords.end(),
                                                      [&id](const Json &t) { return field(t, "id") == id; }),
                                       team.trackedKeywords.end());
            team.trackedKeywordsRemoved();
            if (team.trackedKeywords.size() == before) {
                fail(404, QStringLiteral("Tracked keyword not found."));
            }
            return noContent();
        }
        fail(404, QStringLiteral("Not found."));
    }

    HttpReply subscriptionRoutes(const HttpRequest &request, User &user, Team &team, const QStringList &p, const QByteArray &m)
    {
        auto applyWebhook = [&team](Json &subscription, const Json &body) {
            const auto url = body.find("slack_webhook_url");
            if (url == body.end()) {
                return;
            }
            const QString address = textOf(*url);
            const QString id = field(subscription, "id");
            if (address.isEmpty()) {
                team.webhooks.erase(id);
                subscription["slack_webhook_set"] = false;
                subscription["slack_webhook_hint"] = nullptr;
            } else {
                team.webhooks[id] = QString::fromLatin1(
                    QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
                subscription["slack_webhook_set"] = true;
                subscription["slack_webhook_hint"] = s(QStringLiteral("…") + address.right(4));
            }
        };
        if (p.size() == 3 && m == "GET") {
            return json(200, Json{{"data", Json(team.subscriptions)}});
        }
        if (p.size() == 3 && m == "POST") {
            requireWriter(team, user);
            const Json body = objectBody(request);
            checkSlackWebhookIn(body);
            Json subscription = Json::object();
            subscription["id"] = s(newId());
            subscription["channel"] = "email";
            subscription["frequency"] = "weekly";
            subscription["weekday"] = 1;
            subscription["month_day"] = nullptr;
            subscription["hour"] = 9;
            subscription["timezone"] = "UTC";
            subscription["recipients"] = Json::array();
            subscription["slack_webhook_set"] = false;
            subscription["slack_webhook_hint"] = nullptr;
            subscription["application_ids"] = nullptr;
            subscription["enabled"] = true;
            subscription["last_sent_at"] = nullptr;
            subscription["last_error"] = nullptr;
            subscription["next_run_at"] = nullptr;
            subscription["created_at"] = s(nowText());
            Json fields = body;
            fields.erase("slack_webhook_url");
            fields.erase("id");
            merge(subscription, fields);
            applyWebhook(subscription, body);
            team.subscriptions.push_back(subscription);
            return json(201, Json{{"data", subscription}});
        }
        if (p.size() == 4 && p[3] == QLatin1String("test-slack") && m == "POST") {
            requireWriter(team, user);
            const QString address = requiredText(objectBody(request), "slack_webhook_url");
            checkSlackWebhook(address);
            return json(200, Json{{"ok", address.startsWith(QLatin1String("https://"))}});
        }
        if (p.size() >= 4) {
            Json *subscription = findById(team.subscriptions, p[3]);
            if (!subscription) {
                fail(404, QStringLiteral("Report subscription not found."));
            }
            if (p.size() == 5 && p[4] == QLatin1String("send-test") && m == "POST") {
                requireWriter(team, user);
                return json(200, Json{{"ok", true}});
            }
            if (p.size() == 4 && m == "PUT") {
                requireWriter(team, user);
                const Json body = objectBody(request);
                checkSlackWebhookIn(body); // before any field changes
                Json fields = body;
                fields.erase("slack_webhook_url");
                fields.erase("id");
                merge(*subscription, fields);
                applyWebhook(*subscription, body);
                return json(200, Json{{"data", *subscription}});
            }
            if (p.size() == 4 && m == "DELETE") {
                requireWriter(team, user);
                const QString id = p[3];
                team.webhooks.erase(id);
                team.subscriptions.erase(std::remove_if(team.subscriptions.begin(), team.subscriptions.end(),
                                                        [&id](const Json &x) { return field(x, "id") == id; }),
                                         team.subscriptions.end());
                return noContent();
            }
        }
        fail(404, QStringLiteral("Not found."));
    }

    // Stores one rank map of the team (replacing the rank of the same id) and gives the stored map.
    // `knownApplications` keeps the application ids already found during one request.
    Json storeRank(Team &team, const Json &rank, QSet<QString> &knownApplications)
    {
        if (!rank.is_object()) {
            fail(422, QStringLiteral("Each rank must be an object."));
        }
        const QString applicationId = requiredText(rank, "application_id");
        const QString keyword = requiredText(rank, "keyword");
        const QString country = requiredText(rank, "country");
        if (!knownApplications.contains(applicationId)) {
            if (!application(team, applicationId)) {
                fail(404, QStringLiteral("Application not found."));
            }
            knownApplications.insert(applicationId);
        }
        Json stored = rank;
        QString id = field(rank, "id");
        if (id.isEmpty()) {
            id = applicationId + QLatin1Char(':') + keyword.toLower() + QLatin1Char(':') + country.toLower();
            stored["id"] = s(id);
        }
        if (Json *existing = team.rank(id)) {
            *existing = stored;
        } else {
            team.ranks.push_back(stored);
        }
        return stored;
    }

    HttpReply rankRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m)
    {
        Team &team = headerTeam(request, user);
        if (p.size() == 1 && m == "GET") {
            const auto applicationId = request.queryValue(QStringLiteral("application_id"));
            const bool withCompetitors = request.queryValue(QStringLiteral("include_top_competitors")) == QStringLiteral("1");
            const qint64 offset = request.queryValue(QStringLiteral("offset")).value_or(QStringLiteral("0")).toLongLong();
            const auto limitText = request.queryValue(QStringLiteral("limit"));
            const qint64 limit = limitText ? limitText->toLongLong() : std::numeric_limits<qint64>::max();
            Json list = Json::array();
            qint64 index = 0;
            const std::optional<std::string> wanted = applicationId ? std::optional(s(*applicationId)) : std::nullopt;
            for (const Json &rank : team.ranks) {
                if (wanted && !sameText(rank, "application_id", *wanted)) {
                    continue;
                }
                if (index++ < offset || qint64(list.size()) >= limit) {
                    continue;
                }
                Json copy = rank;
                if (!withCompetitors) {
                    copy["top_competitors"] = Json::array();
                }
                list.push_back(std::move(copy));
            }
            return json(200, list);
        }
        if (p.size() == 2 && p[1] == QLatin1String("count") && m == "GET") {
            return json(200, Json{{"count", team.ranks.size()}});
        }
        if (p.size() == 1 && m == "POST") {
            requireWriter(team, user);
            const Json body = parseBody(request);
            QSet<QString> knownApplications;
            if (body.is_array()) {
                Json stored = Json::array();
                for (const Json &rank : body) {
                    stored.push_back(storeRank(team, rank, knownApplications));
                }
                return json(201, stored);
            }
            return json(201, storeRank(team, body, knownApplications));
        }
        if (p.size() == 2 && p[1] == QLatin1String("refresh-from-results") && m == "POST") {
            requireWriter(team, user);
            const Json body = objectBody(request);
            const QString keyword = requiredText(body, "keyword").toLower();
            const QString country = requiredText(body, "country").toLower();
            const QString platform = requiredText(body, "platform");
            Json positions = Json::object();
            Json ids = Json::array();
            if (const auto raw = body.find("raw_results"); raw != body.end() && raw->is_array()) {
                int position = 1;
                for (const Json &result : *raw) {
                    const QString appId = result.is_object() ? field(result, "app_id") : QString();
                    if (!appId.isEmpty()) {
                        positions[s(appId)] = position++;
                        ids.push_back(s(appId));
                    }
                }
            }
            Json snapshot = Json::object();
            snapshot["keyword"] = s(keyword);
            snapshot["country"] = s(country);
            snapshot["platform"] = s(platform);
            snapshot["popularity"] = body.value("popularity", Json(0));
            snapshot["difficulty"] = body.value("difficulty", Json(0));
            snapshot["competitor_positions"] = positions;
            snapshot["checked_at"] = s(nowText());
            metricsSnapshots.push_back(snapshot);

            // Every rank row of the team for this keyword and country whose application is on the
            // searched store takes its application's position in the results: 1-based, counted
            // within the positions the client reads for that store (30 on Google Play, 200 on the
            // App Store), 0 when absent. A named application without a row gets one, unless the
            // caller asked for updates only.
            const QString applicationId = field(body, "application_id");
            const auto updateOnlyIt = body.find("update_only");
            const bool updateOnly = updateOnlyIt != body.end() && updateOnlyIt->is_boolean() && updateOnlyIt->get<bool>();
            const int limit = platform == QLatin1String("android") ? 30 : 200;
            auto rankOf = [&ids, limit](const QString &storeId) {
                const std::string wanted = s(storeId);
                const int n = std::min<int>(limit, int(ids.size()));
                for (int i = 0; i < n && !wanted.empty(); ++i) {
                    if (ids[std::size_t(i)].get<std::string>() == wanted) {
                        return i + 1;
                    }
                }
                return 0;
            };
            auto refreshRank = [&](Json &rank, const Json &app) {
                rank["rank"] = rankOf(field(app, "app_id"));
                rank["popularity"] = snapshot["popularity"];
                rank["difficulty"] = snapshot["difficulty"];
                rank["competitor_app_ids"] = ids;
                rank["checked_at"] = snapshot["checked_at"];
                // The change columns follow the new rank against the stored history.
                applyRankPeriods(rank, team.rankSnapshots, now(), field(app, "platform") == QLatin1String("android") ? 31 : 201);
            };
            Json answer = Json::object();
            int updated = 0;
            for (Json &rank : team.ranks) {
                if (field(rank, "keyword").toLower() != keyword || field(rank, "country").toLower() != country) {
                    continue;
                }
                const QString rowApplication = field(rank, "application_id");
                const Json *entry = application(team, rowApplication);
                if (!entry) {
                    continue;
                }
                const Json &app = entry->at("application");
                const QString appPlatform = field(app, "platform");
                if (rowApplication != applicationId && !appPlatform.isEmpty() && appPlatform != platform) {
                    continue;
                }
                refreshRank(rank, app);
                ++updated;
                if (rowApplication == applicationId) {
                    answer = rank;
                }
            }
            const Json *named = applicationId.isEmpty() ? nullptr : application(team, applicationId);
            if (named && answer.empty() && !updateOnly) {
                Json created = Json::object();
                created["application_id"] = s(applicationId);
                created["keyword"] = body["keyword"];
                created["country"] = body["country"];
                for (const char *key : {"rank", "popularity", "difficulty", "relevance", "change"}) {
                    created[key] = 0;
                }
                created["checked_at"] = snapshot["checked_at"];
                created["competitor_app_ids"] = Json::array();
                created["top_competitors"] = Json::array();
                refreshRank(created, named->at("application"));
                QSet<QString> knownApplications{applicationId};
                answer = storeRank(team, created, knownApplications);
                ++updated;
            }
            if (answer.empty()) {
                answer["updated"] = updated;
            }
            return json(200, answer);
        }
        fail(404, QStringLiteral("Not found."));
    }

    HttpReply snapshotRoutes(const HttpRequest &request, User &user, const QByteArray &m)
    {
        Team &team = headerTeam(request, user);
        if (m == "GET") {
            const auto applicationId = request.queryValue(QStringLiteral("application_id"));
            if (!applicationId || applicationId->isEmpty()) {
                fail(422, QStringLiteral("The application_id parameter is required."));
            }
            const auto keyword = request.queryValue(QStringLiteral("keyword"));
            const auto country = request.queryValue(QStringLiteral("country"));
            const qint64 offset = request.queryValue(QStringLiteral("offset")).value_or(QStringLiteral("0")).toLongLong();
            const auto limitText = request.queryValue(QStringLiteral("limit"));
            const qint64 limit = limitText ? limitText->toLongLong() : std::numeric_limits<qint64>::max();
            // Newest check first (the later saved first among equal times), then the page.
            std::vector<std::pair<qint64, const Json *>> matches;
            for (auto it = team.rankSnapshots.rbegin(); it != team.rankSnapshots.rend(); ++it) {
                const Json &snapshot = *it;
                if (field(snapshot, "application_id") != *applicationId
                    || (keyword && field(snapshot, "keyword").toLower() != keyword->toLower())
                    || (country && field(snapshot, "country").toLower() != country->toLower())) {
                    continue;
                }
                const QDateTime checked = QDateTime::fromString(field(snapshot, "checked_at"), Qt::ISODateWithMs);
                matches.emplace_back(checked.isValid() ? checked.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                                     &snapshot);
            }
            std::stable_sort(matches.begin(), matches.end(),
                             [](const auto &a, const auto &b) { return a.first > b.first; });
            Json list = Json::array();
            for (qint64 index = std::max<qint64>(offset, 0); index < qint64(matches.size()) && qint64(list.size()) < limit; ++index) {
                list.push_back(*matches[std::size_t(index)].second);
            }
            return json(200, list);
        }
        if (m == "POST") {
            requireWriter(team, user);
            const Json body = objectBody(request);
            const QString applicationId = requiredText(body, "application_id");
            const Json *entry = application(team, applicationId);
            if (!entry) {
                fail(404, QStringLiteral("Application not found."));
            }
            Json snapshot = Json::object();
            snapshot["id"] = nextNumber++;
            snapshot["application_id"] = s(applicationId);
            snapshot["keyword"] = s(requiredText(body, "keyword"));
            snapshot["country"] = s(requiredText(body, "country"));
            snapshot["rank"] = body.value("rank", Json(0));
            snapshot["popularity"] = 0;
            snapshot["difficulty"] = 0;
            snapshot["checked_at"] = s(requiredText(body, "checked_at"));
            snapshot["competitor_positions"] = Json::object();
            // The metrics of the latest check of this keyword on the application's store.
            const QString platform = field(entry->at("application"), "platform");
            for (auto it = metricsSnapshots.rbegin(); it != metricsSnapshots.rend(); ++it) {
                if (field(*it, "keyword") == field(snapshot, "keyword").toLower()
                    && field(*it, "country") == field(snapshot, "country").toLower()
                    && (platform.isEmpty() || field(*it, "platform") == platform)) {
                    snapshot["popularity"] = (*it)["popularity"];
                    snapshot["difficulty"] = (*it)["difficulty"];
                    snapshot["competitor_positions"] = (*it)["competitor_positions"];
                    break;
                }
            }
            team.rankSnapshots.push_back(snapshot);
            return json(201, snapshot);
        }
        fail(404, QStringLiteral("Not found."));
    }

    HttpReply competitorRoutes(const HttpRequest &request, const QStringList &p, const QByteArray &m)
    {
        auto store = [this](const Json &competitor) {
            if (!competitor.is_object()) {
                fail(422, QStringLiteral("Each competitor must be an object."));
            }
            const QString appId = requiredText(competitor, "app_id");
            Json &slot = competitors[appId];
            if (slot.is_null()) {
                slot = Json::object();
            }
            merge(slot, competitor);
            return slot;
        };
        if (p.size() == 1 && m == "GET") {
            Json list = Json::array();
            for (const auto &[id, competitor] : competitors) {
                list.push_back(competitor);
            }
            return json(200, list);
        }
        if (p.size() == 1 && m == "POST") {
            const Json body = parseBody(request);
            if (body.is_array()) {
                Json stored = Json::array();
                for (const Json &competitor : body) {
                    stored.push_back(store(competitor));
                }
                return json(201, stored);
            }
            return json(201, store(body));
        }
        if (p.size() == 2 && p[1] == QLatin1String("bulk-show") && m == "POST") {
            const Json body = objectBody(request);
            const auto ids = body.find("app_ids");
            if (ids == body.end() || !ids->is_array()) {
                fail(422, QStringLiteral("The app_ids field is required."));
            }
            Json list = Json::array();
            for (const Json &id : *ids) {
                const auto found = competitors.find(textOf(id));
                if (found != competitors.end()) {
                    list.push_back(found->second);
                }
            }
            return json(200, list);
        }
        if (p.size() == 2 && m == "GET") {
            const auto found = competitors.find(p[1]);
            if (found == competitors.end()) {
                fail(404, QStringLiteral("Competitor app not found."));
            }
            return json(200, found->second);
        }
        fail(404, QStringLiteral("Not found."));
    }

    HttpReply versionRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m)
    {
        Team &team = headerTeam(request, user);
        if (p.size() == 1 && m == "GET") {
            const auto applicationId = request.queryValue(QStringLiteral("application_id"));
            Json list = Json::array();
            for (const Json &version : team.versions) {
                if (!applicationId || field(version, "application_id") == *applicationId) {
                    list.push_back(version);
                }
            }
            return json(200, list);
        }
        if (p.size() == 1 && m == "POST") {
            requireWriter(team, user);
            Json version = objectBody(request);
            if (!application(team, requiredText(version, "application_id"))) {
                fail(404, QStringLiteral("Application not found."));
            }
            if (field(version, "id").isEmpty()) {
                version["id"] = s(newId());
            }
            if (Json *existing = findById(team.versions, field(version, "id"))) {
                *existing = version;
            } else {
                team.versions.push_back(version);
            }
            return json(201, version);
        }
        if (p.size() == 2 && m == "DELETE") {
            requireWriter(team, user);
            if (!findById(team.versions, p[1])) {
                fail(404, QStringLiteral("App version not found."));
            }
            const QString id = p[1];
            team.versions.erase(std::remove_if(team.versions.begin(), team.versions.end(), [&id](const Json &v) { return field(v, "id") == id; }),
                                team.versions.end());
            return noContent();
        }
        fail(404, QStringLiteral("Not found."));
    }

    HttpReply folderRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m)
    {
        Team &team = headerTeam(request, user);
        if (p.size() == 1 && m == "GET") {
            return json(200, Json(team.folders));
        }
        if (p.size() == 1 && m == "POST") {
            requireWriter(team, user);
            Json folder = objectBody(request);
            requiredText(folder, "name");
            if (field(folder, "id").isEmpty()) {
                folder["id"] = s(newId());
            }
            if (Json *existing = findById(team.folders, field(folder, "id"))) {
                merge(*existing, folder);
                folder = *existing;
            } else {
                team.folders.push_back(folder);
            }
            return json(201, folder);
        }
        if (p.size() == 2 && m == "DELETE") {
            requireWriter(team, user);
            if (!findById(team.folders, p[1])) {
                fail(404, QStringLiteral("Folder not found."));
            }
            const QString id = p[1];
            team.folders.erase(std::remove_if(team.folders.begin(), team.folders.end(), [&id](const Json &f) { return field(f, "id") == id; }),
                               team.folders.end());
            return noContent();
        }
        fail(404, QStringLiteral("Not found."));
    }

    // --- dashboard -----------------------------------------------------------------------------

    // A stored number's whole part; 0 for anything else, a number beyond 64 bits included.
    static qint64 integer(const Json &map, const char *key)
    {
        const auto it = map.find(key);
        return it != map.end() ? jsonInt64(*it).value_or(0) : 0;
    }

    static bool flag(const Json &map, const char *key)
    {
        const auto it = map.find(key);
        return it != map.end() && it->is_boolean() && it->get<bool>();
    }

    Json overview(const Team &team) const
    {
        QSet<QString> regions;
        for (const Json &entry : team.applications) {
            for (const Json &country : entry.value("countries", Json::array())) {
                regions.insert(textOf(country));
            }
        }
        Json teamMap = Json::object();
        teamMap["name"] = s(team.name);
        teamMap["member_count"] = team.members.size();
        teamMap["app_count"] = team.applications.size();
        teamMap["keyword_count"] = team.trackedKeywords.size();
        teamMap["region_count"] = regions.size();

        static const std::vector<std::pair<const char *, std::pair<int, int>>> buckets{
            {"r1", {1, 1}},       {"r2", {2, 2}},         {"r3", {3, 3}},           {"r4", {4, 4}},         {"r5", {5, 5}},
            {"r6_10", {6, 10}}, {"r11_20", {11, 20}}, {"r21_50", {21, 50}}, {"r51_100", {51, 100}}, {"r100_plus", {101, INT_MAX}}};
        Json distribution = Json::object();
        for (const auto &[key, range] : buckets) {
            distribution[key] = 0;
        }
        int ranked = 0;
        for (const Json &rank : team.ranks) {
            const qint64 r = integer(rank, "rank");
            if (r <= 0) {
                continue;
            }
            ++ranked;
            for (const auto &[key, range] : buckets) {
                if (r >= range.first && r <= range.second) {
                    distribution[key] = distribution[key].get<int>() + 1;
                }
            }
        }
        Json ranking = Json::object();
        ranking["total"] = team.ranks.size();
        ranking["ranked"] = ranked;
        ranking["unranked"] = int(team.ranks.size()) - ranked;
        ranking["distribution"] = distribution;
        return Json{{"team", teamMap}, {"ranking", ranking}};
    }

    Json changes(Team &team)
    {
        Json answer = Json::object();
        for (const char *period : {"24h", "7d", "28d"}) {
            const std::string change = std::string("change") + period;
            const std::string isNew = std::string("is_new_entry") + period;
            const std::string dropped = std::string("is_dropped") + period;
            int improved = 0, declined = 0, newEntries = 0, droppedCount = 0;
            // (change, place in the list) of every rank that rose, and of every one that fell.
            std::vector<std::pair<qint64, std::size_t>> rises;
            std::vector<std::pair<qint64, std::size_t>> falls;
            for (std::size_t i = 0; i < team.ranks.size(); ++i) {
                const Json &rank = team.ranks[i];
                const qint64 c = integer(rank, change.c_str());
                improved += c > 0;
                declined += c < 0;
                newEntries += flag(rank, isNew.c_str());
                droppedCount += flag(rank, dropped.c_str());
                if (c > 0) {
                    rises.emplace_back(c, i);
                } else if (c < 0) {
                    falls.emplace_back(c, i);
                }
            }
            // The five largest rises (the earlier rank first among equal ones) and the five
            // largest falls (the later rank first among equal ones).
            const std::size_t kShown = 5;
            const auto topRises = rises.begin() + std::ptrdiff_t(std::min(kShown, rises.size()));
            std::partial_sort(rises.begin(), topRises, rises.end(), [](const auto &a, const auto &b) {
                return a.first != b.first ? a.first > b.first : a.second < b.second;
            });
            const auto topFalls = falls.begin() + std::ptrdiff_t(std::min(kShown, falls.size()));
            std::partial_sort(falls.begin(), topFalls, falls.end(), [](const auto &a, const auto &b) {
                return a.first != b.first ? a.first < b.first : a.second > b.second;
            });
            auto moverMap = [this, &team, &change](const Json &rank) {
                const Json *entry = application(team, field(rank, "application_id"));
                const Json app = entry ? (*entry)["application"] : Json::object();
                return Json{{"keyword", rank.value("keyword", Json(""))},
                            {"country", rank.value("country", Json(""))},
                            {"app_name", app.value("app_name", Json(""))},
                            {"icon_url", app.value("icon_url", Json(""))},
                            {"rank", integer(rank, "rank")},
                            {"change", integer(rank, change.c_str())},
                            {"platform", app.value("platform", Json("ios"))}};
            };
            Json top = Json::array();
            Json drops = Json::array();
            for (auto it = rises.begin(); it != topRises; ++it) {
                top.push_back(moverMap(team.ranks[it->second]));
            }
            for (auto it = falls.begin(); it != topFalls; ++it) {
                drops.push_back(moverMap(team.ranks[it->second]));
            }
            answer[std::string("changes_") + period] =
                Json{{"improved", improved}, {"declined", declined}, {"new_entries", newEntries}, {"dropped", droppedCount}};
            answer[std::string("top_movers_") + period] = top;
            answer[std::string("biggest_drops_") + period] = drops;
        }
        return answer;
    }
};

StandinBackend::StandinBackend(QString projectId, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>(std::move(projectId)))
{
    m_server = new HttpServer([this](const HttpRequest &request) { return handle(request); }, this);
}

StandinBackend::~StandinBackend() = default;

bool StandinBackend::listen(quint16 port, const QHostAddress &address) { return m_server->listen(address, port); }

quint16 StandinBackend::port() const { return m_server->port(); }

QString StandinBackend::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QString StandinBackend::projectId() const { return d->projectId; }

void StandinBackend::setClock(std::function<std::int64_t()> nowSeconds) { d->now = std::move(nowSeconds); }

void StandinBackend::setSignInAccountDeleter(std::function<std::optional<QString>(const QString &uid)> deleter)
{
    d->deleteSignInAccount = std::move(deleter);
}

std::optional<QString> StandinBackend::openData(const QString &path)
{
    auto database = std::make_unique<StandinDatabase>();
    StandinDatabase::Contents contents;
    if (auto failure = database->open(path, contents)) {
        return failure;
    }
    try {
        d->restore(contents);
    } catch (const Json::exception &error) {
        return QStringLiteral("%1 is damaged (%2); it was left as it is").arg(path, QString::fromUtf8(error.what()));
    }
    m_dataIsNew = contents.fresh;
    d->database = std::move(database);
    return std::nullopt;
}

void StandinBackend::inOneTransaction(const std::function<void()> &writes)
{
    const bool outer = !m_deferStore;
    m_deferStore = true;
    writes();
    if (outer) {
        m_deferStore = false;
        if (const auto failure = store()) {
            std::fprintf(stderr, "%s\n", qPrintable(*failure));
        }
    }
}

std::optional<QString> StandinBackend::store()
{
    if (!d->database) {
        return std::nullopt;
    }
    std::deque<std::vector<Json>> scratch;
    auto failure = d->database->store(d->lists(scratch), d->nextNumber);
    if (failure) {
        // The file holds the last stored state: take it back, so that what is served is what
        // a restart would find.
        const QString path = d->database->path();
        d->database.reset();
        if (const auto reopened = openData(path)) {
            *failure += QStringLiteral("; reading it again failed too: ") + *reopened;
        }
    }
    return failure;
}

namespace {

// A body as the request log keeps it: whole when short; otherwise, for JSON, the same structure
// with long texts cut, lists cut to their first items and deep levels left empty (still valid
// JSON, keys in their order); anything else cut at the byte limit.
Json shortJson(const Json &value, int depth)
{
    constexpr std::size_t kItems = 8;
    constexpr std::size_t kChars = 64;
    if (value.is_string()) {
        const std::string &text = value.get_ref<const std::string &>();
        return text.size() <= kChars ? value : Json(q(text).left(int(kChars)).toStdString() + "\u2026");
    }
    if (!value.is_structured()) {
        return value;
    }
    Json cut = value.is_array() ? Json::array() : Json::object();
    if (depth >= 3) {
        return cut;
    }
    std::size_t n = 0;
    for (auto it = value.begin(); it != value.end() && n < kItems * (value.is_array() ? 1 : 8); ++it, ++n) {
        if (value.is_array()) {
            cut.push_back(shortJson(*it, depth + 1));
        } else {
            cut[it.key()] = shortJson(*it, depth + 1);
        }
    }
    return cut;
}

QByteArray shortView(const QByteArray &body)
{
    if (body.size() <= StandinBackend::kLoggedBodyBytes) {
        return body;
    }
    const Json parsed = parseOutsideJsonOrDiscarded<Json>(std::string_view(body.constData(), std::size_t(body.size())));
    const QByteArray view = parsed.is_discarded() ? body : QByteArray::fromStdString(shortJson(parsed, 0).dump());
    return view.left(StandinBackend::kLoggedBodyLimit);
}

} // namespace

void StandinBackend::log(const HttpRequest &request, const HttpReply &reply)
{
    if (reply.status == 401 || reply.status == 403) {
        return; // refused: not signed in, or not allowed
    }
    if (m_log.size() >= kLoggedRequests) {
        m_log.removeFirst();
    }
    m_log.append(LoggedRequest{request.method, request.rawPath, shortView(request.body), reply.status});
}

HttpReply StandinBackend::handle(const HttpRequest &request)
{
    HttpReply reply = answer(request);
    if (!m_deferStore) {
        if (const auto failure = store()) {
            std::fprintf(stderr, "%s\n", qPrintable(*failure));
            reply = json(500, Json{{"message", "The change could not be stored."}});
        }
    }
    log(request, reply);
    if (onAnswered) {
        onAnswered(request, reply);
    }
    return reply;
}

HttpReply StandinBackend::answer(const HttpRequest &request)
{
    try {
        return d->route(request);
    } catch (const ApiError &error) {
        return json(error.status, Json{{"message", s(error.message)}});
    } catch (const Json::exception &error) {
        return json(422, Json{{"message", std::string("Invalid data: ") + error.what()}});
    }
}

} // namespace standin
