#pragma once

#include "data/app_version.h"
#include "data/daily_rank_summary.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class QChartView;
class Spinner;
class QLabel;
class QStackedWidget;

// The daily top-10 and top-50 counts of one application in one country, with a dashed marker at
// each version's release day and a picker for 30, 90 or 180 days.
class RankHistoryChart : public QWidget {
    Q_OBJECT
public:
    explicit RankHistoryChart(QWidget *parent = nullptr);

    // failed: the last request failed (said so in place of "no data").
    void setData(const QList<DailyRankSummary> &history, const QList<AppVersion> &versions, bool loading, bool failed,
                 int days, std::function<void(int)> onPeriodChanged);

    enum class Body { ring, empty, failed, chart };
    Body body() const { return m_body; }
    QChartView *chartView() const { return m_view; }
    QList<QDate> markerDays() const { return m_markerDays; }
    // The tooltip's texts while it shows (the date and top-50 count, then the top-10 count).
    QStringList tooltipTexts() const;
    // The tooltip's box (it may sit in the window, outside the chart).
    QWidget *tooltipBox() const;
    // The pointer at a point of the chart view (as a mouse move there).
    void hoverAt(QPoint posInChart);

    static constexpr int kDataAnimationMs = 150;

    // 5 while the largest top-50 count is below 5, else ceil(largest x 1.15).
    static int maxY(int largestTop50);
    // The days (local) that get a bottom title: every 5, 15 or 30 days from the first, never the
    // first or the last day.
    static QList<QDate> titleDays(const QDate &first, const QDate &last, int periodDays);
    // A version's release day: releasedAt, else its first region's listing release date
    // (ISO 8601 or day.month.year), as a local calendar day.
    static std::optional<QDate> releaseDay(const AppVersion &version);
    // A day as the titles and the tooltip show it: the month's short name in the interface
    // language, a space and the day in Western digits ("Mar 4"), as every count is shown.
    static QString dayTitle(const QDate &day);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildChart(const QList<DailyRankSummary> &history, const QList<AppVersion> &versions, int days);

    QWidget *m_legend = nullptr;
    QList<QWidget *> m_periodButtons;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_ring = nullptr;
    Spinner *m_spinner = nullptr;
    QChartView *m_view = nullptr;
    Body m_body = Body::empty;
    std::function<void(int)> m_onPeriodChanged;
    int m_days = 90;
    QList<QDate> m_markerDays;
    QString m_signature;
};
