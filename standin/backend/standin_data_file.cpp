// Keeping the backend's data in its SQLite file: the lists written, the data read back.
#include "backend/standin_backend_impl.h"

#include <cstdio>

namespace standin {

// Every list of the backend as the data file keeps it. `scratch` holds the lists made for the
// occasion (users, teams, members, invitations, webhooks: a few rows each, compared with what
// was stored); the lists that grow with use name their changed rows themselves.
std::vector<StandinDatabase::ListView> StandinBackend::Impl::lists(std::deque<std::vector<Json>> &scratch)
{
    using Key = StandinDatabase::ListKey;
    std::vector<StandinDatabase::ListView> views;
    // Emptied before the first view is made, since clearing it later would leave views pointing at
    // destroyed rows.
    scratch.clear();
    // Adds a list built here: the rows move into `scratch` and the view points at them there. A
    // deque keeps its elements in place on push_back, so the earlier views stay valid; a vector
    // could move them. The null last field marks the list as one to compare, not one that tracks
    // its changes.
    auto made = [&](Key key, std::vector<Json> rows) {
        scratch.push_back(std::move(rows));
        views.push_back({std::move(key), &scratch.back(), nullptr});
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
    // A list of the whole backend has no scope; the lists of a team use the team id as theirs.
    made({QStringLiteral("users"), {}}, std::move(userRows));
    std::vector<Json> teamRows;
    for (const auto &team : teams) {
        teamRows.push_back(Json{{"id", s(team->id)}, {"name", s(team->name)}, {"avatar", team->avatar}, {"created_at", s(team->createdAt)}});
    }
    made({QStringLiteral("teams"), {}}, std::move(teamRows));
    // A team that has been deleted contributes no views here, and that absence is what makes
    // StandinDatabase::store() delete its rows.
    for (const auto &team : teams) {
        std::vector<Json> members;
        for (const Member &member : team->members) {
            members.push_back(Json{{"user_id", member.userId}, {"role", s(member.role)}, {"joined_at", s(member.joinedAt)}});
        }
        made({QStringLiteral("members"), team->id}, std::move(members));
        std::vector<Json> invites;
        for (const Invite &invite : team->invites) {
            // accepted_at is written as null while the invitation is open. The field has to be
            // present even then, because restore() reads it with at(), which throws on a missing
            // key.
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
        // These views point at the team's own lists, with no copy made, so a long rank history
        // costs nothing here.
        for (const auto &[kind, rows] : teamLists(*team)) {
            views.push_back({{QLatin1String(kind), team->id}, nullptr, rows});
        }
    }
    views.push_back({{QStringLiteral("competitors"), {}}, nullptr, &competitors});
    views.push_back({{QStringLiteral("metrics_snapshots"), {}}, nullptr, &metricsSnapshots});
    views.push_back({{QStringLiteral("feedback"), {}}, nullptr, &feedback});
    return views;
}

// Takes the data read from the file in place of what this backend holds.
void StandinBackend::Impl::restore(StandinDatabase::Contents &contents)
{
    using Key = StandinDatabase::ListKey;
    // Moves one list out of `contents`, which is used up by this. A list without rows is not in
    // the file at all, so a missing key means an empty list and not damage.
    auto take = [&contents](const QString &kind, const QString &scope) {
        const auto it = contents.lists.find(Key{kind, scope});
        return it == contents.lists.end() ? RowList() : std::move(it->second);
    };
    // A missing field or one of another type throws a Json::exception, which openData() reports as
    // a damaged file.
    auto text = [](const Json &row, const char *key) { return q(row.at(key).get<std::string>()); };
    // The backend may already hold data, as when store() goes back to the file after a failed
    // write. References and pointers to users or teams taken before this point are invalid
    // afterwards.
    users.clear();
    teams.clear();
    competitorIndex.clear();
    // The loop keeps the temporary list returned by take() alive until it ends, so `row` stays
    // valid throughout.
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
        // The lists arrive with the row keys they have in the file, so later changes address the
        // same rows there.
        for (const auto &[kind, rows] : teamLists(*team)) {
            *rows = take(QLatin1String(kind), team->id);
        }
        teams.push_back(std::move(team));
    }
    competitors = take(QStringLiteral("competitors"), {});
    // The index holds places in the list, not row keys: rows stored under keys 0, 2 and 5 get 0, 1
    // and 2. The bare at("competitor") makes a row without that field fail now, while the file is
    // being opened, and not at some later request.
    for (std::size_t i = 0; i < competitors.size(); ++i) {
        competitorIndex[text(competitors[i], "app_id")] = i;
        (void)competitors[i].at("competitor");
    }
    metricsSnapshots = take(QStringLiteral("metrics_snapshots"), {});
    feedback = take(QStringLiteral("feedback"), {});
    nextNumber = contents.nextNumber;
}

// Opens the file into a local database object and hands it to the backend once the contents have
// been restored. On a failure the local object closes the file again on return, and the text
// returned says why.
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
    // True for any file without list rows, which includes an existing one that holds just its
    // layout.
    m_dataIsNew = contents.fresh;
    d->database = std::move(database);
    return std::nullopt;
}

// Calls may nest: the flag is set by the outermost call, inner calls find it set and leave the
// storing to that one. Two nested blocks thus end in a single store() after both have run.
void StandinBackend::inOneTransaction(const std::function<void()> &writes)
{
    const bool outer = !m_deferStore;
    m_deferStore = true;
    writes();
    if (outer) {
        m_deferStore = false;
        // There is no return value to carry a failure, so it goes to stderr.
        if (const auto failure = store()) {
            std::fprintf(stderr, "%s\n", qPrintable(*failure));
        }
    }
}

// Writes what has changed since the last store and returns nothing on success. Without a data file
// it succeeds and does nothing.
std::optional<QString> StandinBackend::store()
{
    if (!d->database) {
        return std::nullopt;
    }
    // Declared here so that the rows built by lists() outlive the database call that reads them
    // through the views.
    std::deque<std::vector<Json>> scratch;
    auto failure = d->database->store(d->lists(scratch), d->nextNumber);
    if (failure) {
        // The file holds the last stored state: take it back, so that what is served is what
        // a restart would find.
        const QString path = d->database->path();
        // The old connection holds an exclusive lock on the file, so it has to be closed before
        // openData() can open the same path again. The path was copied first because it belongs to
        // the object destroyed here.
        d->database.reset();
        if (const auto reopened = openData(path)) {
            *failure += QStringLiteral("; reading it again failed too: ") + *reopened;
        }
    }
    return failure;
}

} // namespace standin
