#pragma once

#include "data/app_version.h"
#include "data/keyword_ranks_snapshot.h"
#include "resources/widgets/dialogs/rank_chart_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class ChartTooltip;
class CompetitorChipGrid;
class KeywordRankChartDialog;
class LiquidGlassPillButton;
class LiquidGlassPillSelector;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QLabel;
class QStackedWidget;

// The body of the rank chart dialog: period, chart, legend and the competitor picker.
class RankChartView : public QWidget {
    Q_OBJECT
public:
    RankChartView(KeywordRankChartDialog *dialog, QString applicationId, QString keyword, QString country,
                  QString applicationName, double anchorX);
    ~RankChartView() override;

    void setPeriod(int days);
    void setSelection(const QStringList &ids);
    int period() const { return m_period; }
    QStringList selection() const { return m_selection; }
    bool isLoading() const { return m_loading; }
    // The reason the history could not be loaded (the dialog then shows it in place of a chart).
    std::optional<QString> loadFailure() const { return m_failure; }
    const RankChartModel &model() const { return m_model; }
    QStringList allCompetitorIds() const;
    // The tooltip lines for a pointer at x (in chart pixels); empty when no point is near.
    QStringList tooltipFor(const QPointF &position) const;
    QCoro::Task<void> openCompetitorPicker();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> loadHistory();
    QCoro::Task<void> fetchMissingCompetitorNames();
    void rebuild();
    void rebuildLegend();
    void placeMarkerLabels();
    QString nameOf(const QString &id) const;

    QPointer<KeywordRankChartDialog> m_dialog;
    QString m_applicationId;
    QString m_keyword;
    QString m_country;
    QString m_applicationName;
    double m_anchorX;
    QList<KeywordRanksSnapshot> m_history;
    QList<AppVersion> m_versions;
    QStringList m_selection;
    int m_period = 30;
    bool m_loading = true;
    std::optional<QString> m_failure;
    RankChartModel m_model;

    LiquidGlassPillSelector *m_periodSelector;
    QStackedWidget *m_stack;
    QLabel *m_notEnough;
    QLabel *m_failureText;
    QChart *m_chart;
    QChartView *m_chartView;
    QList<QGraphicsSimpleTextItem *> m_markerLabels;
    ChartTooltip *m_tooltip;
    QWidget *m_legend;
    CompetitorChipGrid *m_chips;
    LiquidGlassPillButton *m_competitorsButton;
};
