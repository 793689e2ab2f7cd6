#pragma once

#include "data/store_platform.h"

#include <QString>
#include <QWidget>

#include <chrono>

class AppIcon;
class ApplicationDetailView;
class CountryAndMorePill;
class EllipsisText;
class LiquidGlassPillButton;
class LiquidGlassPillSelector;
class LiquidGlassSearchBar;
class PlatformStoreLabel;
class QHBoxLayout;

// The tab selector and the tab's controls under the detail header's identity row: on one line when
// they fit, else the controls on a second line, aligned to the trailing edge; the search field
// gives way first (down to a usable width), so that every button stays whole and reachable.
class DetailHeaderControlRow : public QWidget {
    Q_OBJECT
public:
    DetailHeaderControlRow(QWidget *tabs, QList<QWidget *> trailing, QWidget *parent = nullptr);

    static constexpr int kRowHeight = 42;
    static constexpr int kSpacing = 8;

    // Whether the controls take a line of their own at this width.
    bool wrapsAt(int width) const;
    // Places the controls again (after some were shown, hidden or relabelled).
    void relayout();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    int trailingWidth(bool narrowestSearch) const;
    void place();

    QWidget *m_tabs;
    QList<QWidget *> m_trailing;
};

// The band over the detail page: the application's icon (with its store's badge), name and store;
// the tab selector; on the keywords tab the refresh or stop button, the add button and the keyword
// search; on the versions tab a search field; then the country-and-more pill (period, country,
// keyword filter and the "more" menu). What it offers follows the role and whether a refresh runs,
// read at every repaint.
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
    AppIcon *appIcon() const { return m_icon; }
    EllipsisText *nameLabel() const { return m_name; }
    PlatformStoreLabel *storeLabel() const { return m_store; }
    LiquidGlassPillButton *refreshButton() const { return m_refresh; }
    LiquidGlassPillButton *addButton() const { return m_add; }
    LiquidGlassSearchBar *searchField() const { return m_search; }
    LiquidGlassSearchBar *versionSearchField() const { return m_versionSearch; }
    CountryAndMorePill *countryAndMorePill() const { return m_pill; }
    LiquidGlassPillSelector *tabSelector() const { return m_tabs; }
    DetailHeaderControlRow *controlRow() const { return m_controls; }

private:
    void setStore(StorePlatform platform);

    ApplicationDetailView *m_page = nullptr;
    QHBoxLayout *m_identity = nullptr;
    AppIcon *m_icon = nullptr;
    EllipsisText *m_name = nullptr;
    PlatformStoreLabel *m_store = nullptr;
    LiquidGlassPillSelector *m_tabs = nullptr;
    QStringList m_tabLabels;
    LiquidGlassPillButton *m_refresh = nullptr;
    LiquidGlassPillButton *m_add = nullptr;
    LiquidGlassSearchBar *m_search = nullptr;
    LiquidGlassSearchBar *m_versionSearch = nullptr;
    CountryAndMorePill *m_pill = nullptr;
    DetailHeaderControlRow *m_controls = nullptr;
    QStringList m_moreEntries;
};
