#pragma once

#include "data/store_platform.h"
#include "services/stores/store_lookup_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QTimer>

#include <optional>

// The search state of the store app picker. Typing restarts a short wait; when it ends, the
// query goes to the store (a direct lookup for an identifier, else a term search). Every search
// gets a number, and only the latest search's reply or failure is applied, so a slow, stale
// answer never replaces a fresher one.
class AppPickerSearch : public QObject {
    Q_OBJECT
public:
    enum class Route { playPackage, playSearch, appStoreId, appStoreBundle, appStoreSearch };

    AppPickerSearch(QString country, StorePlatform platform, QObject *parent = nullptr);

    // The wait after the last change before a search starts (read through Motion).
    static constexpr int debounceMs = 500;

    // Where a trimmed query goes on a store.
    static Route routeFor(StorePlatform platform, const QString &query);

    // Every change of the search field's text.
    void onSearchChanged(const QString &text);
    // Runs a search now for the text of a change.
    void search(const QString &text);
    void select(int index);
    void setClosed() { m_closed = true; }

    QString query() const { return m_query; }
    const QList<AppSearchResult> &results() const { return m_results; }
    std::optional<AppSearchResult> selected() const { return m_selected; }
    int selectedIndex() const;
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    // A search for the current query finished without hits (and without failing).
    bool foundNothing() const { return m_foundNothing; }
    int searchesStarted() const { return m_sequence; }

signals:
    void changed();

private:
    QCoro::Task<void> runSearch(int sequence, QString query);
    QCoro::Task<QList<AppSearchResult>> fetch(QString query);

    QString m_country;
    StorePlatform m_platform;
    QTimer m_debounce;
    QString m_pendingText;
    QString m_query;
    QList<AppSearchResult> m_results;
    std::optional<AppSearchResult> m_selected;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_foundNothing = false;
    int m_sequence = 0;
    bool m_closed = false;
};
