#pragma once

#include "services/engine/rank_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CompetitorAppServerService;
class KeywordRankServerService;
class KeywordService;
class LiveService;
class TeamTrackedKeywordService;

// Keywords that arrive in numbers on the detail screen: the keywords a discovery found (stored
// with their ranks and competitors, the ranks saved on the backend in chunks) and the keywords
// picked from a competitor. It changes the caches and the backend; the screen's state machine
// repaints. Its tasks run on copies of the services, so an
// import that has started finishes its saves when the screen is left.
class KeywordImport {
public:
    struct Services {
        std::shared_ptr<KeywordService> keywords;
        std::shared_ptr<LiveService> live;
        std::shared_ptr<TeamTrackedKeywordService> tracked;
        std::shared_ptr<KeywordRankServerService> rankEndpoint;
        std::shared_ptr<CompetitorAppServerService> competitorEndpoint;
    };

    explicit KeywordImport(Services services) : m_services(std::move(services)) {}

    // Ranks sent per save request of a discovery import.
    int chunkSize = 100;

    // Stores each discovered keyword (trimmed, lower case) with its rank, change and competitors,
    // tracks them all, then saves the ranks in chunks: a chunk that fails goes to the rank
    // endpoint's sync-error callback and the next one is still sent. The competitors are saved in
    // the background. Other failures (the tracking) reach the caller.
    QCoro::Task<void> importDiscovered(QString applicationId, QList<DiscoveredKeyword> keywords) const;

    // The keywords picked from a competitor, trimmed, lower case, each once.
    static QStringList normalized(const QStringList &keywords);
    // Tracks the (normalized, non-empty) keywords in the country and saves the ranks held for them;
    // a keyword without a rank gets an empty one so that it shows and can be checked. Gives those
    // keywords.
    QCoro::Task<QStringList> importCompetitorKeywords(QString applicationId, QString country, QStringList keywords) const;


private:
    Services m_services;
};
