#pragma once

#include "data/competitor_app.h"
#include "data/keyword_rank_display_row.h"
#include "services/refresh/refresh_worker_state.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class FilterPreferencesService;
class KeywordService;
class LiveService;
class ManualRefreshService;

// The widget-free steps of the detail screen's keyword handlers: removing tracked keywords,
// toggling pins, saving a relevance, the rows and competitor icons a result shows, and the
// keywords a refresh is checking. The state machine keeps the state and repaints.
namespace detail_keywords {

QSet<QString> slotIds(const ManualRefreshService *manual, WorkerPhase phase);
void removeEverywhere(KeywordService *keywords, const QString &applicationId, const QSet<QString> &words,
                      const QStringList &countries);
void removeRows(KeywordService *keywords, const QString &applicationId, const QSet<QString> &rowIds);
QSet<QString> toggled(QSet<QString> pins, const QString &keyword);
QSet<QString> withPins(QSet<QString> pins, const QSet<QString> &keywords, bool pin);
QHash<QString, QSet<QString>> pinsByCountry(const FilterPreferencesService &filters, const QString &applicationId,
                                            const QStringList &countries);
bool saveRelevance(KeywordService *keywords, LiveService *live, const QString &applicationId, const QString &keyword,
                   const QString &country, int relevance);
std::optional<QList<KeywordRankDisplayRow>> withRelevance(QList<KeywordRankDisplayRow> rows, const QString &keyword,
                                                          const QString &country, int relevance);
QList<CompetitorApp> withCachedIcons(const LiveService *live, const QList<CompetitorApp> &competitors);

} // namespace detail_keywords
