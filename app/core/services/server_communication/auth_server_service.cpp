/*
 * Each operation is one authorized request whose answer goes through AnswerReader, so an error
 * status surfaces as an exception from the awaited task. The reads turn the list into records; the
 * other operations drop the value and report success by finishing normally.
 */
#include "services/server_communication/auth_server_service.h"

#include "services/server_communication/answer_records.h"

QCoro::Task<void> AuthServerService::syncUser()
{
    auto sent = sendAuthorizedPost(QStringLiteral("auth/sync"), Json::object());
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleResponse(answer);
}

QCoro::Task<QList<PendingInvite>> AuthServerService::getPendingInvites()
{
    auto sent = sendAuthorizedGet(QStringLiteral("auth/invites"));
    const HttpAnswer answer = co_await std::move(sent);
    co_return recordsOf<PendingInvite>(AnswerReader::handleListResponse(answer));
}

QCoro::Task<void> AuthServerService::acceptInvite(QString invitationId)
{
    // One arg call does not rescan the text it inserts, so an escape such as %2F from pathSegment
    // survives. A second chained arg would take its %2 for a place marker.
    auto sent = sendAuthorizedPost(QStringLiteral("auth/invites/%1/accept").arg(pathSegment(invitationId)), Json::object());
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleResponse(answer);
}

QCoro::Task<void> AuthServerService::declineInvite(QString invitationId)
{
    auto sent = sendAuthorizedPost(QStringLiteral("auth/invites/%1/decline").arg(pathSegment(invitationId)), Json::object());
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleResponse(answer);
}

QCoro::Task<QList<Team>> AuthServerService::getSoleOwnerTeams()
{
    auto sent = sendAuthorizedGet(QStringLiteral("auth/sole-owner-teams"));
    const HttpAnswer answer = co_await std::move(sent);
    co_return recordsOf<Team>(AnswerReader::handleListResponse(answer));
}

QCoro::Task<void> AuthServerService::deleteAccount(QString password)
{
    Json body = Json::object();
    body["password"] = toJson(password);
    auto sent = sendAuthorizedDelete(QStringLiteral("auth/me"), std::move(body));
    const HttpAnswer answer = co_await std::move(sent);
    // Accepts an empty body or any JSON value, since only the status matters.
    AnswerReader::handleRawResponse(answer);
}
