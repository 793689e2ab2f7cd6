#pragma once

#include "data/country_opportunity.h"

#include <QWidget>

#include <functional>
#include <optional>

class ApplicationDetailView;
class MiniKeywordTable;
class RankHistoryChart;
class QGridLayout;
class QHBoxLayout;
class LiquidGlassPillButton;
class MetricCard;
class QLabel;

// The per-country opportunity table: keyword count, top 10, average popularity and difficulty,
// opportunity bar and best keywords; a row tap selects its country.
class CountryOpportunitySection : public QWidget {
    Q_OBJECT
public:
    explicit CountryOpportunitySection(QWidget *parent = nullptr);
    void setData(QList<CountryOpportunity> opportunities, std::optional<QString> selected,
                 std::function<void(QString)> onSelect, std::function<void()> onManageCountries);
    int rowAt(QPoint pos) const;
    const QList<CountryOpportunity> &opportunities() const { return m_items; }
    bool showsAddRow() const { return m_items.size() < 2 && bool(m_onManage); }
    QSize sizeHint() const override;

    static QColor barColor(int opportunity, const QColor &orange, const QColor &yellow, const QColor &green);
    // The add-country button of a list with fewer than two countries (for an editor).
    LiquidGlassPillButton *addButton() const { return m_addButton; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<CountryOpportunity> m_items;
    std::optional<QString> m_selected;
    std::function<void(QString)> m_onSelect;
    std::function<void()> m_onManage;
    int m_hover = -1;
    LiquidGlassPillButton *m_addButton = nullptr;

    void placeAddButton();
};

// The statistics tab: rank history chart, overview figures, country opportunity, rank
// distribution and the movers, drops, new and dropped keywords of the shown rows.
class ApplicationDetailStatisticsView : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationDetailStatisticsView(QWidget *parent = nullptr);
    void refresh(ApplicationDetailView *page);

    RankHistoryChart *chart() const { return m_chart; }
    CountryOpportunitySection *countries() const { return m_countries; }
    // The value shown on an overview card by its key ("stat_ranked" ...).
    QString cardValue(const QString &key) const;

private:
    void buildCards();

    RankHistoryChart *m_chart = nullptr;
    CountryOpportunitySection *m_countries = nullptr;
    QWidget *m_content = nullptr;
    QList<QHBoxLayout *> m_overviewRows;
    QList<QHBoxLayout *> m_bucketRows;
    QList<MetricCard *> m_overviewCards;
    QList<MetricCard *> m_bucketCards;
    QString m_cardsLook;
    QWidget *m_moversRow = nullptr;
    QWidget *m_newRow = nullptr;
    MiniKeywordTable *m_movers = nullptr;
    MiniKeywordTable *m_drops = nullptr;
    MiniKeywordTable *m_new = nullptr;
    MiniKeywordTable *m_dropped = nullptr;
    QList<QLabel *> m_sectionTitles;
};
