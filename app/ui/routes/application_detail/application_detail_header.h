#pragma once

#include <QString>
#include <QWidget>

#include <chrono>

class ApplicationDetailView;
class CountryAndMorePill;
class LiquidGlassPillButton;
class LiquidGlassPillSelector;
class LiquidGlassSearchBar;
class QLabel;

// The band over the detail page: the application's icon, name and store; the tab selector; on
// the keywords tab the refresh or stop button, the add button and the keyword search; on the
// versions tab a search field; then the country-and-more pill (period, country, keyword filter
// and the "more" menu). What it offers follows the role and whether a refresh runs, read at
// every repaint.
class ApplicationDetailHeader : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationDetailHeader(QWidget *parent = nullptr);
    void refresh(ApplicationDetailView *page);

    // "24h" under 7 days, "7d" to 27, "28d" from 28; and back (anything else is one day).
    static QString periodToString(std::chrono::microseconds period);
    static std::chrono::microseconds stringToPeriod(const QString &label);

    // The more-menu entries offered now, by key ("refresh", "menu_keyword_discovery", ...).
    QStringList moreMenuEntries() const { return m_moreEntries; }
    LiquidGlassPillButton *refreshButton() const { return m_refresh; }
    LiquidGlassPillButton *addButton() const { return m_add; }
    LiquidGlassSearchBar *searchField() const { return m_search; }
    LiquidGlassSearchBar *versionSearchField() const { return m_versionSearch; }
    CountryAndMorePill *countryAndMorePill() const { return m_pill; }
    LiquidGlassPillSelector *tabSelector() const { return m_tabs; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ApplicationDetailView *m_page = nullptr;
    QWidget *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_store = nullptr;
    LiquidGlassPillSelector *m_tabs = nullptr;
    QStringList m_tabLabels;
    LiquidGlassPillButton *m_refresh = nullptr;
    LiquidGlassPillButton *m_add = nullptr;
    LiquidGlassSearchBar *m_search = nullptr;
    LiquidGlassSearchBar *m_versionSearch = nullptr;
    CountryAndMorePill *m_pill = nullptr;
    QStringList m_moreEntries;
    bool m_updating = false;
};
