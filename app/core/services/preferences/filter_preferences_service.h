#pragma once

#include "data/filter_state.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

class PreferenceStore;

// The keyword tables' preferences in the per-user preference store: each application's filter
// ("filter_<id>", absent while it is the default), its pinned keywords in all countries
// ("pinned_<id>") and per country ("pinned_<id>_<cc>"), the relevance column switch and the
// worker panel's width. Before initialize the getters give their defaults and the setters
// store nothing.
class FilterPreferencesService {
public:
    // The process-wide instance, created on first use and never replaced.
    static FilterPreferencesService &instance();

    FilterPreferencesService() = default;
    FilterPreferencesService(const FilterPreferencesService &) = delete;
    FilterPreferencesService &operator=(const FilterPreferencesService &) = delete;

    QCoro::Task<void> initialize();

    FilterState loadFilterState(const QString &applicationId) const;
    QCoro::Task<void> saveFilterState(QString applicationId, FilterState state);
    QSet<QString> getPinnedKeywords(const QString &applicationId) const;
    QCoro::Task<void> setPinnedKeywords(QString applicationId, QSet<QString> keywords);
    QSet<QString> getPinnedKeywordsForCountry(const QString &applicationId, const QString &country) const;
    QCoro::Task<void> setPinnedKeywordsForCountry(QString applicationId, QString country, QSet<QString> keywords);
    bool getShowRelevanceColumn() const;
    QCoro::Task<void> setShowRelevanceColumn(bool show);
    double getWorkerPanelWidth() const;
    QCoro::Task<void> setWorkerPanelWidth(double width);

private:
    QSet<QString> readSet(const QString &key) const;
    void writeSet(const QString &key, const QSet<QString> &keywords);

    PreferenceStore *m_prefs = nullptr;
};
