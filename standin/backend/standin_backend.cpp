/*
 * Turns each HTTP request into a JSON reply and keeps the lookups and checks that the route
 * handlers share. A request passes from handle() to answer() to route(), which authenticates the
 * user and then picks a handler by the first path segment. Handlers report refusals through
 * fail(), and answer() turns the exception into an error reply. Back in handle(), changes are
 * stored before the reply is logged and returned. Role checks rely on membership having been
 * checked first, through memberTeam() or headerTeam().
 */
#include "backend/standin_backend.h"

#include "backend/standin_backend_impl.h"
#include "utils/outside_json.h"

#include <cstdio>
#include <limits>

namespace standin {

namespace {

// `body` with every picture address of a stand-in store server ("http://127.0.0.1:<port>/artwork/")
// naming `origin` in place of its own.
QByteArray pointArtworkAt(const QByteArray &body, const QByteArray &origin)
{
    static constexpr QByteArrayView kHost = "http://127.0.0.1:";
    static constexpr QByteArrayView kPath = "/artwork/";
    qsizetype at = body.indexOf(kHost);
    if (at < 0) {
        return body;
    }
    QByteArray out;
    out.reserve(body.size());
    // Everything in `body` before this position is already in `out` or has been replaced.
    qsizetype copied = 0;
    while (at >= 0) {
        qsizetype end = at + kHost.size();
        while (end < body.size() && body[end] >= '0' && body[end] <= '9') {
            ++end;
        }
        if (end > at + kHost.size() && QByteArrayView(body).sliced(end).startsWith(kPath)) {
            out += QByteArrayView(body).sliced(copied, at - copied);
            out += origin;
            copied = end;
        }
        at = body.indexOf(kHost, end);
    }
    // Copies what follows the last replacement, or the whole body when nothing matched.
    out += QByteArrayView(body).sliced(copied);
    return out;
}

} // namespace

// Finds the user by the token's uid and creates one on the first valid token, so there is no
// separate registration step.
User &StandinBackend::Impl::authenticate(const HttpRequest &request)
{
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer ")) {
        fail(401, QStringLiteral("Unauthenticated."));
    }
    // The token starts after the 7 characters of "Bearer ". Expiry is judged by the backend's own
    // clock, which setClock can replace.
    const auto claims = verifier.verify(header.mid(7).trimmed(), now());
    if (!claims) {
        fail(401, QStringLiteral("Unauthenticated."));
    }
    for (User &user : users) {
        if (user.uid == claims->uid) {
            // The stored email follows the token, but a token without one does not blank it.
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
    // Without a name in the token, the part of the email before the "@" serves as one.
    user.name = claims->name.isEmpty() ? claims->email.section(QLatin1Char('@'), 0, 0) : claims->name;
    users.push_back(user);
    // The reference must be to the stored user, not to the local copy, because handlers change the
    // user through it.
    return users.back();
}

User *StandinBackend::Impl::userById(qint64 id)
{
    for (User &user : users) {
        if (user.id == id) {
            return &user;
        }
    }
    return nullptr;
}

Team *StandinBackend::Impl::teamById(const QString &id)
{
    for (auto &team : teams) {
        if (team->id == id) {
            return team.get();
        }
    }
    return nullptr;
}

// An unknown team gives 404 and a foreign one 403. Handlers call this before requireWriter,
// requireOwner or teamMap, which all look up the user's membership without a null check.
Team &StandinBackend::Impl::memberTeam(const QString &teamId, const User &user)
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

Team &StandinBackend::Impl::headerTeam(const HttpRequest &request, const User &user)
{
    const QByteArray teamId = request.header("x-team-id");
    if (teamId.isEmpty()) {
        fail(400, QStringLiteral("The X-Team-Id header is required."));
    }
    return memberTeam(QString::fromUtf8(teamId), user);
}

// The user must be a member of the team. Any role but viewer passes.
void StandinBackend::Impl::requireWriter(const Team &team, const User &user)
{
    if (team.member(user.id)->role == QLatin1String("viewer")) {
        fail(403, QStringLiteral("Viewers cannot change the team's data."));
    }
}

void StandinBackend::Impl::requireOwner(const Team &team, const User &user)
{
    if (team.member(user.id)->role != QLatin1String("owner")) {
        fail(403, QStringLiteral("Only an owner of the team can do this."));
    }
}

Json StandinBackend::Impl::parseBody(const HttpRequest &request)
{
    // An empty body counts as an empty object, so a handler complains about the missing field
    // rather than about invalid JSON.
    if (request.body.isEmpty()) {
        return Json::object();
    }
    try {
        return parseOutsideJson<Json>(std::string_view(request.body.constData(), std::size_t(request.body.size())));
    } catch (const Json::exception &) {
        fail(400, QStringLiteral("The body is not valid JSON."));
    }
}

// A body such as [1, 2] is valid JSON and passes parseBody, but is refused here with 422, so
// handlers can look up keys directly.
Json StandinBackend::Impl::objectBody(const HttpRequest &request)
{
    Json body = parseBody(request);
    if (!body.is_object()) {
        fail(422, QStringLiteral("The body must be a JSON object."));
    }
    return body;
}

// The role is that of the given user, who must be a member, so two members can get different maps
// of one team.
Json StandinBackend::Impl::teamMap(const Team &team, const User &user) const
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

Json StandinBackend::Impl::inviteMap(const Invite &invite) const
{
    Json map = Json::object();
    map["id"] = s(invite.id);
    map["email"] = s(invite.email);
    map["role"] = s(invite.role);
    map["expires_at"] = s(invite.expiresAt);
    // Null as long as the invitation has not been accepted.
    map["accepted_at"] = invite.acceptedAt ? Json(s(*invite.acceptedAt)) : Json();
    map["created_at"] = s(invite.createdAt);
    return map;
}

std::vector<Team *> StandinBackend::Impl::teamsOf(const User &user)
{
    std::vector<Team *> mine;
    for (auto &team : teams) {
        if (team->member(user.id)) {
            mine.push_back(team.get());
        }
    }
    // Teams missing from the user's order get the highest rank and so come last; the stable sort
    // keeps them in stored order. With teams A, B, C and the order C, A, the result is C, A, B.
    std::stable_sort(mine.begin(), mine.end(), [&user](Team *a, Team *b) {
        auto rank = [&user](Team *t) {
            const auto i = user.teamOrder.indexOf(t->id);
            return i < 0 ? std::numeric_limits<qsizetype>::max() : i;
        };
        return rank(a) < rank(b);
    });
    return mine;
}

Team &StandinBackend::Impl::createTeam(const User &user, const QString &name, Json avatar)
{
    auto team = std::make_unique<Team>();
    team->id = newId();
    team->name = name;
    team->avatar = std::move(avatar);
    team->createdAt = nowText();
    // The creator joins as owner at the moment of creation, so a new team starts with exactly one
    // owner.
    team->members.push_back({user.id, QStringLiteral("owner"), team->createdAt});
    teams.push_back(std::move(team));
    // Teams are held by pointer, so this reference stays valid when more teams are added.
    return *teams.back();
}

// Compares the id inside the wrapped application. Callers that change the entry pass the index to
// edit(); application() gives read-only access.
std::optional<std::size_t> StandinBackend::Impl::applicationIndex(const Team &team, const QString &applicationId)
{
    for (std::size_t i = 0; i < team.applications.size(); ++i) {
        if (field(team.applications[i].at("application"), "id") == applicationId) {
            return i;
        }
    }
    return std::nullopt;
}

const Json *StandinBackend::Impl::application(const Team &team, const QString &applicationId)
{
    const auto index = applicationIndex(team, applicationId);
    return index ? &team.applications[*index] : nullptr;
}

HttpReply StandinBackend::Impl::route(const HttpRequest &request)
{
    QStringList p = request.segments;
    if (p.size() < 2 || p[0] != QLatin1String("api") || p[1] != QLatin1String("v1")) {
        fail(404, QStringLiteral("Not found."));
    }
    // From here on the path starts at the resource: "/api/v1/teams/7" leaves "teams" and "7".
    p = p.mid(2);
    // This runs before any handler is chosen, so an unknown resource also needs a valid token, and
    // a first request creates the user even when it ends in 404.
    User &user = authenticate(request);
    const QByteArray &m = request.method;
    const QString head = p.value(0);

    if (head == QLatin1String("auth")) {
        return authRoutes(request, user, p, m);
    }
    if (head == QLatin1String("teams")) {
        return teamRoutes(request, user, p, m);
    }
    // Changes only the name, which is required, and the icon, if sent; the entry's other fields
    // stay.
    if (head == QLatin1String("applications") && p.size() == 3 && p[2] == QLatin1String("metadata") && m == "PATCH") {
        Team &team = headerTeam(request, user);
        requireWriter(team, user);
        const auto index = applicationIndex(team, p[1]);
        if (!index) {
            fail(404, QStringLiteral("Application not found."));
        }
        const Json body = objectBody(request);
        Json *entry = &team.applications.edit(*index);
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
    // These snapshots are not tied to a team, so no team header is needed. A missing parameter is
    // compared as empty text and does not widen the search. Keyword and country ignore case, the
    // platform does not.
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
    // The header and membership are checked first, so an unknown statistic gives 404 only to a
    // member of the team.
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
        // Called only for its check; the whole body is kept, with any further fields.
        requiredText(body, "message");
        feedback.push_back(body);
        return json(201, Json{{"ok", true}});
    }
    fail(404, QStringLiteral("Not found."));
}

StandinBackend::StandinBackend(QString projectId, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>(std::move(projectId)))
{
    // The server is a child of this object, so Qt deletes it along with the backend that its
    // callback captures.
    m_server = new HttpServer([this](const HttpRequest &request) { return handle(request); }, this);
}

// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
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

HttpReply StandinBackend::handle(const HttpRequest &request)
{
    HttpReply reply = answer(request);
    // Error replies are stored after too, since authentication may have added a user before the
    // route failed. While m_deferStore is set, nothing is stored here.
    if (!m_deferStore) {
        if (const auto failure = store()) {
            std::fprintf(stderr, "%s\n", qPrintable(*failure));
            // Replaces even a successful answer, so the caller, the log and onAnswered all see the
            // failure.
            reply = json(500, Json{{"message", "The change could not be stored."}});
        }
    }
    if (!m_artworkOrigin.isEmpty()) {
        // Only the reply is rewritten, after storing, so the kept data retains its original
        // addresses.
        reply.body = pointArtworkAt(reply.body, m_artworkOrigin);
    }
    log(request, reply);
    // Runs last, so the callback sees the final reply, but before the reply is returned.
    if (onAnswered) {
        onAnswered(request, reply);
    }
    return reply;
}

// A refusal keeps the status it was raised with. Other JSON errors, such as a value of an
// unexpected type, become 422; a body that cannot be parsed was already turned into a 400 by
// parseBody. Exceptions of other kinds pass through.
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
