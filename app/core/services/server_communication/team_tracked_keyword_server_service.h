#pragma once

#include "data/team_tracked_keyword.h"
#include "data/tracked_keywords_added.h"
#include "services/server_communication/base_server_service.h"

#include <QList>

#include <functional>

// The keywords a team tracks ("teams/<team>/tracked-keywords").
class TeamTrackedKeywordServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // The team's tracked keywords; an answer element that is no tracked keyword fails the call
    // (RecordParseException).
    QCoro::Task<QList<TeamTrackedKeyword>> getAll(QString teamId);
    // getAll that hands each record to `each` as soon as it is read (a team may track tens of
    // thousands) and holds no list: fails as getAll, after the whole answer was read. After a map
    // that is no tracked keyword (RecordParseException), `each` gets no more records.
    QCoro::Task<void> getAllEach(QString teamId, std::function<void(TeamTrackedKeyword &&)> each);
    // The tracked keyword as the backend stored it.
    QCoro::Task<TeamTrackedKeyword> add(QString teamId, QString applicationId, QString country, QString keyword);
    // Each element gives "applicationId", "keyword" and "country".
    QCoro::Task<TrackedKeywordsAdded> addBulk(QString teamId, JsonList keywords);

    // The same requests with the answer's maps (camelCase) as they came, for the durable write
    // queue: it keeps answers of every kind of write as JSON for the hooks of the write, which
    // read them as records, and it matches a pair among the records leniently.
    QCoro::Task<JsonList> getAllMaps(QString teamId);
    QCoro::Task<Json> addAnswer(QString teamId, QString applicationId, QString country, QString keyword);
    QCoro::Task<Json> addBulkAnswer(QString teamId, JsonList keywords);
    // Done also when the backend no longer holds the record (404).
    QCoro::Task<void> remove(QString teamId, qint64 trackedKeywordId);
};
