/*
 * Lists, saves and deletes folders, each with one authorized request whose answer AnswerReader
 * checks; failures are not caught here and reach the awaiting caller.
 */
#include "services/server_communication/folder_server_service.h"

#include "services/server_communication/answer_records.h"

QCoro::Task<QList<Folder>> FolderServerService::getAll()
{
    auto sent = sendAuthorizedGet(QStringLiteral("folders"));
    const HttpAnswer answer = co_await std::move(sent);
    co_return recordsOf<Folder>(AnswerReader::handleListResponse(answer));
}

QCoro::Task<Json> FolderServerService::save(Json folder)
{
    auto sent = sendAuthorizedPost(QStringLiteral("folders"), std::move(folder));
    const HttpAnswer answer = co_await std::move(sent);
    // The caller gets the decoded answer as plain JSON, not as a Folder.
    co_return AnswerReader::handleResponse(answer);
}

QCoro::Task<void> FolderServerService::deleteFolder(QString folderId)
{
    auto sent = sendAuthorizedDelete(QStringLiteral("folders/") + pathSegment(folderId));
    const HttpAnswer answer = co_await std::move(sent);
    // Called for its status check alone; the decoded value is dropped.
    AnswerReader::handleResponse(answer);
}
