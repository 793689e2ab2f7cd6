#pragma once

#include "data/application.h"
#include "data/keyword_rank_display_row.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class LiveService;
class TeamTrackedKeywordService;

// Builds the keyword table's rows from the live rank lists, and orders keywords for a manual
// refresh (never checked first, then the oldest check first).
class DisplayRowService {
public:
    DisplayRowService(LiveService *liveService, TeamTrackedKeywordService *trackedKeywords);

    // One row per tracked rank of the application (in the country when a filter is given), in
    // the live list's order, with the period's change and flags; then a placeholder row for
    // each tracked pair of the given keywords that has no rank in the live list.
    QList<KeywordRankDisplayRow> buildDisplayRows(const Application &application, std::chrono::microseconds period,
                                                  const QStringList &keywords,
                                                  const std::optional<QString> &countryFilter) const;

    // The keywords in refresh order: group 0 (no rank), 1 (ranks in some of the countries),
    // 2 (ranks in every country), each group by oldest check first.
    QStringList prioritizeKeywords(const QString &applicationId, const QStringList &countries,
                                   const QStringList &keywords) const;

private:
    QPointer<LiveService> m_liveService;
    QPointer<TeamTrackedKeywordService> m_trackedKeywords;
};
