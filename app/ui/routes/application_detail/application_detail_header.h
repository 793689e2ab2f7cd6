#pragma once

#include <QString>
#include <QWidget>

#include <chrono>

class ApplicationDetailView;
class LiquidGlassPillButton;
class LiquidGlassTextField;
class QComboBox;
class QLabel;
class QToolButton;
class DetailTabSelector;

// The band over the detail page: the application's icon, name and store; the tab selector; on
// the keywords tab the refresh or stop button, the add button and the keyword search; on the
// versions tab a search field; then the country, period, filter and "more" controls. What it
// offers follows the role and whether a refresh runs, read at every repaint.
class ApplicationDetailHeader : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationDetailHeader(QWidget *parent = nullptr);

    void refresh(ApplicationDetailView *page);

    // "24h" under 7 days, "7d" to 27, "28d" from 28; and back (anything else is one day).
    static QString periodToString(std::chrono::microseconds period);
    static std::chrono::microseconds stringToPeriod(const QString &label);

    // The more-menu entries offered now, by value ("refresh", "menu_keyword_discovery", ...).
    QStringList moreMenuEntries() const { return m_moreEntries; }

    LiquidGlassPillButton *refreshButton() const { return m_refresh; }
    LiquidGlassPillButton *addButton() const { return m_add; }
    LiquidGlassTextField *searchField() const { return m_search; }
    LiquidGlassTextField *versionSearchField() const { return m_versionSearch; }
    QComboBox *countrySelector() const { return m_country; }
    QComboBox *periodSelector() const { return m_period; }
    QToolButton *filterButton() const { return m_filter; }
    QToolButton *moreButton() const { return m_more; }
    DetailTabSelector *tabSelector() const { return m_tabs; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openMoreMenu();

    ApplicationDetailView *m_page = nullptr;
    QWidget *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_store = nullptr;
    DetailTabSelector *m_tabs = nullptr;
    LiquidGlassPillButton *m_refresh = nullptr;
    LiquidGlassPillButton *m_add = nullptr;
    LiquidGlassTextField *m_search = nullptr;
    LiquidGlassTextField *m_versionSearch = nullptr;
    QComboBox *m_country = nullptr;
    QComboBox *m_period = nullptr;
    QToolButton *m_filter = nullptr;
    QToolButton *m_more = nullptr;
    QStringList m_moreEntries;
    bool m_updating = false;
};

// The three tabs as a segmented control; reports the chosen index.
class DetailTabSelector : public QWidget {
    Q_OBJECT
public:
    explicit DetailTabSelector(QWidget *parent = nullptr);
    void setLabels(const QStringList &labels);
    void setCurrent(int index);
    int current() const { return m_current; }
    QRect segmentRect(int index) const;
    QSize sizeHint() const override;

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList m_labels;
    int m_current = 0;
};
