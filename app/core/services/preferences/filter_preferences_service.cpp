/*
 * Turns each getter and setter for the keyword tables' preferences into one read or write of the
 * preference store. Everything depends on the store pointer that initialize fetches, so that call
 * has to come first. Pins pass through readSet and writeSet, which convert between a set and a
 * stored list, while a filter travels as encoded text. No setter awaits anything, so its write has
 * been made by the time the call returns its task.
 */
#include "services/preferences/filter_preferences_service.h"

#include "utils/preference_keys.h"
#include "utils/preference_store.h"

#include <QStringList>

#include <algorithm>

namespace {
constexpr double kDefaultWorkerPanelWidth = 210;

// A filter is the default when no range is narrowed and no minimum is set.
bool isDefaultFilter(const FilterState &state)
{
    // Bounds at or beyond 0 and 100 count as full: 0 to 100 passes, while 20 to 100 is narrowed
    // because its start is above 0.
    auto full = [](const FilterRange &range) { return range.start() <= 0 && range.end() >= 100; };
    return full(state.popularity()) && full(state.difficulty()) && full(state.relevance())
        && state.minCompetitors() <= 0;
}
} // namespace

FilterPreferencesService &FilterPreferencesService::instance()
{
    static FilterPreferencesService service;
    return service;
}

QCoro::Task<void> FilterPreferencesService::initialize()
{
    m_prefs = PreferenceStore::instance();
    co_return;
}

FilterState FilterPreferencesService::loadFilterState(const QString &applicationId) const
{
    if (!m_prefs) return FilterState();
    const auto text = m_prefs->getString(prefkeys::filter(applicationId));
    if (!text) return FilterState();
    // Text that decode rejects by throwing gives the default filter, so the exception never
    // reaches the caller.
    try {
        return FilterState::decode(*text);
    } catch (...) {
        return FilterState();
    }
}

QCoro::Task<void> FilterPreferencesService::saveFilterState(QString applicationId, FilterState state)
{
    if (!m_prefs) co_return;
    // The default is saved by removing the key, which also drops an earlier narrowed filter;
    // loadFilterState answers the missing key with FilterState().
    if (isDefaultFilter(state)) {
        m_prefs->remove(prefkeys::filter(applicationId));
    } else {
        m_prefs->setString(prefkeys::filter(applicationId), state.encode());
    }
}

QSet<QString> FilterPreferencesService::readSet(const QString &key) const
{
    if (!m_prefs) return {};
    const QStringList list = m_prefs->getStringList(key).value_or(QStringList());
    return QSet<QString>(list.begin(), list.end());
}

// Uses m_prefs without a check, so callers test it first, as both pin setters do. An empty set is
// written as an empty list, which readSet gives back just like a missing key.
void FilterPreferencesService::writeSet(const QString &key, const QSet<QString> &keywords)
{
    QStringList list(keywords.begin(), keywords.end());
    std::sort(list.begin(), list.end()); // a stable order in the file; readers take a set
    m_prefs->setStringList(key, list);
}

QSet<QString> FilterPreferencesService::getPinnedKeywords(const QString &applicationId) const
{
    return readSet(prefkeys::pinned(applicationId));
}

QCoro::Task<void> FilterPreferencesService::setPinnedKeywords(QString applicationId, QSet<QString> keywords)
{
    if (m_prefs) writeSet(prefkeys::pinned(applicationId), keywords);
    co_return;
}

// Reads this country's own list alone; the pins for all countries lie under another key and are
// not merged in.
QSet<QString> FilterPreferencesService::getPinnedKeywordsForCountry(const QString &applicationId,
                                                                   const QString &country) const
{
    return readSet(prefkeys::pinnedInCountry(applicationId, country));
}

QCoro::Task<void> FilterPreferencesService::setPinnedKeywordsForCountry(QString applicationId, QString country,
                                                                       QSet<QString> keywords)
{
    if (m_prefs) writeSet(prefkeys::pinnedInCountry(applicationId, country), keywords);
    co_return;
}

bool FilterPreferencesService::getShowRelevanceColumn() const
{
    if (!m_prefs) return false;
    return m_prefs->getBool(prefkeys::showRelevanceColumn).value_or(false);
}

QCoro::Task<void> FilterPreferencesService::setShowRelevanceColumn(bool show)
{
    if (m_prefs) m_prefs->setBool(prefkeys::showRelevanceColumn, show);
    co_return;
}

double FilterPreferencesService::getWorkerPanelWidth() const
{
    if (!m_prefs) return kDefaultWorkerPanelWidth;
    return m_prefs->getDouble(prefkeys::workerPanelWidth).value_or(kDefaultWorkerPanelWidth);
}

QCoro::Task<void> FilterPreferencesService::setWorkerPanelWidth(double width)
{
    if (m_prefs) m_prefs->setDouble(prefkeys::workerPanelWidth, width);
    co_return;
}
