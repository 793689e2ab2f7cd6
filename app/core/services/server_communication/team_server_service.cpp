/*
 * Each call here builds a path and, where needed, a JSON body, sends them through the inherited
 * authorized request methods, and waits for the HttpAnswer. AnswerReader then reads the answer
 * before anything is handed back. Calls that return data turn the resulting maps into records or
 * an id. The others drop the result, so their callers learn the outcome only from the task
 * finishing or throwing. The class adds no state of its own.
 */
#include "services/server_communication/team_server_service.h"

#include "services/server_communication/answer_records.h"

namespace {
QString teamPath(const QString &teamId) { return QStringLiteral("teams/") + BaseServerService::pathSegment(teamId); }

// Accepts both forms of id: "42" and 42 both give the text 42. A missing or null id, a fraction
// such as 4.5 or a boolean gives none, while an empty text is returned as it is.
std::optional<QString> idText(const Json &map)
{
    if (!map.is_object()) return std::nullopt;
    auto it = map.find("id");
    if (it == map.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    // Writing the JSON number out directly keeps its digits, also for unsigned values too large
    // for a signed 64-bit integer.
    if (it->is_number_integer() || it->is_number_unsigned()) return QString::fromStdString(it->dump());
    return std::nullopt;
}
} // namespace

QCoro::Task<QList<Team>> TeamServerService::getAll()
{
    auto sent = sendAuthorizedGet(QStringLiteral("teams"));
    const HttpAnswer answer = co_await std::move(sent);
    co_return recordsOf<Team>(AnswerReader::handleListResponse(answer));
}

// An answer without a usable id is not a failure: the creation went through and the caller gets
// none.
QCoro::Task<std::optional<QString>> TeamServerService::create(Json team)
{
    auto sent = sendAuthorizedPost(QStringLiteral("teams"), std::move(team));
    const HttpAnswer answer = co_await std::move(sent);
    co_return idText(AnswerReader::handleResponse(answer));
}

QCoro::Task<TeamDetails> TeamServerService::getDetails(QString teamId)
{
    auto sent = sendAuthorizedGet(teamPath(teamId));
    const HttpAnswer answer = co_await std::move(sent);
    co_return TeamDetails::fromMap(AnswerReader::handleResponse(answer));
}

QCoro::Task<void> TeamServerService::update(QString teamId, Json team)
{
    auto sent = sendAuthorizedPut(teamPath(teamId), std::move(team));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleResponse(answer);
}

QCoro::Task<void> TeamServerService::deleteTeam(QString teamId)
{
    auto sent = sendAuthorizedDelete(teamPath(teamId));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleResponse(answer);
}

QCoro::Task<void> TeamServerService::invite(QString teamId, QString email, QString role)
{
    Json body = Json::object();
    body["email"] = toJson(email);
    body["role"] = toJson(role);
    auto sent = sendAuthorizedPost(teamPath(teamId) + QStringLiteral("/invite"), std::move(body));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleResponse(answer);
}

// The user id travels in the body as a JSON number; only the team id is part of the path.
QCoro::Task<void> TeamServerService::removeMember(QString teamId, qint64 userId)
{
    Json body = Json::object();
    body["userId"] = userId;
    auto sent = sendAuthorizedPost(teamPath(teamId) + QStringLiteral("/remove-member"), std::move(body));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleResponse(answer);
}

QCoro::Task<void> TeamServerService::updateMemberRole(QString teamId, qint64 userId, QString role)
{
    Json body = Json::object();
    body["userId"] = userId;
    body["role"] = toJson(role);
    auto sent = sendAuthorizedPost(teamPath(teamId) + QStringLiteral("/update-member-role"), std::move(body));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleResponse(answer);
}

QCoro::Task<void> TeamServerService::leaveTeam(QString teamId)
{
    // There is nothing to tell beyond the path, so the body is an empty JSON object.
    auto sent = sendAuthorizedPost(teamPath(teamId) + QStringLiteral("/leave"), Json::object());
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleResponse(answer);
}

QCoro::Task<void> TeamServerService::reorder(QStringList teamIds)
{
    // Starts as an explicit array so that an empty list is sent as [] and not as null. The order
    // of the elements is the order being requested.
    Json ids = Json::array();
    for (const QString &id : teamIds) {
        ids.push_back(toJson(id));
    }
    Json body = Json::object();
    body["teamIds"] = std::move(ids);
    auto sent = sendAuthorizedPost(QStringLiteral("teams/reorder"), std::move(body));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleResponse(answer);
}
