/*
 * Turns daily counts into two filled curves with release markers, or shows a spinner or a message
 * when there is too little to draw. setData rebuilds the legend and the period buttons, picks the
 * page of the stack and passes a history of two or more days to rebuildChart, which returns early
 * if nothing in its signature changed. Curves, markers, axis titles and tooltip all place a day at
 * its local start in milliseconds, so they line up. The history has to arrive oldest first,
 * because its first and last entries bound the time axis. The chart view keeps the plot area fixed
 * and finds the day nearest the pointer.
 */
#include "routes/application_detail/rank_history_chart.h"

#include "resources/widgets/shared/chart_tooltip.h"
#include "routes/application_detail/detail_widgets.h"

#include "resources/widgets/shared/spinner.h"
#include "routes/application_detail/version_editing.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {


// Uses the local time zone. startOfDay gives the first valid moment of the day, which also covers
// days on which a clock change skips midnight.
qint64 msOf(const QDate &day) { return day.startOfDay().toMSecsSinceEpoch(); }

// A line through the points that does not overshoot them (monotone cubic), sampled densely.
QList<QPointF> smooth(const QList<QPointF> &pts)
{
    const int n = int(pts.size());
    // Two points already make a straight line. From three on, x has to grow strictly from point to
    // point, since each slope divides by the distance in x.
    if (n < 3) return pts;
    // d holds the slope of each segment, m the tangent at each point.
    QList<double> d(n - 1), m(n);
    for (int i = 0; i < n - 1; ++i) d[i] = (pts[i + 1].y() - pts[i].y()) / (pts[i + 1].x() - pts[i].x());
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    // An inner tangent is the mean of its two neighbouring slopes, or zero where they change sign
    // or one is flat. Counts of 2, 5, 3 thus give a level tangent at the 5, and the curve does not
    // rise above it.
    for (int i = 1; i < n - 1; ++i) m[i] = (d[i - 1] * d[i] <= 0) ? 0 : (d[i - 1] + d[i]) / 2;
    for (int i = 0; i < n - 1; ++i) {
        if (d[i] == 0) {
            // Equal counts on neighbouring days stay a level line: a tangent left at either end
            // would make the curve bulge between them.
            m[i] = m[i + 1] = 0;
            continue;
        }
        const double a = m[i] / d[i], b = m[i + 1] / d[i];
        const double s = a * a + b * b;
        // Tangents too steep for their segment are scaled back until a² + b² is 9, which keeps the
        // curve monotone. With slopes 1 and 9 the middle tangent starts at 5; in the first segment
        // a = 1 and b = 5 give 26, so t is about 0.59 and the tangents shrink to about 0.59 and
        // 2.94.
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            m[i] = t * a * d[i];
            m[i + 1] = t * b * d[i];
        }
    }
    QList<QPointF> out;
    for (int i = 0; i < n - 1; ++i) {
        const double h = pts[i + 1].x() - pts[i].x();
        // Six samples per segment, from its start up to 5/6 of it; its end is the start of the
        // next segment, and the very last point is added after the loop. Thirty days give 29 x 6 +
        // 1 = 175 points.
        for (int k = 0; k < 6; ++k) {
            const double t = k / 6.0;
            // Cubic Hermite weights for the two end values and the two end tangents. The tangents
            // are slopes per millisecond while t runs from 0 to 1, hence the factor h beside them.
            const double h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
            const double h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
            out << QPointF(pts[i].x() + t * h, h00 * pts[i].y() + h10 * h * m[i] + h01 * pts[i + 1].y() + h11 * h * m[i + 1]);
        }
    }
    out << pts.last();
    return out;
}

// A dot or a dashed line and its label, as the chart's legend shows them.
class LegendMark : public QWidget {
public:
    LegendMark(bool dash, QColor color, QString label, QWidget *parent)
        : QWidget(parent), m_dash(dash), m_color(std::move(color)), m_label(std::move(label))
    {
        setFont(pieces::font(11));
        // Has to equal the distance x moves in paintEvent before the label: 15 + 4 = 19 for the
        // dashes, 8 + 6 = 14 for the dot. A mismatch would cut the label or leave a gap.
        const int mark = m_dash ? 3 * (3 + 2) + 4 : 8 + 6;
        setFixedSize(mark + fontMetrics().horizontalAdvance(m_label) + 1, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Turns a distance from the reading side into a left edge: in a right-to-left widget 100
        // wide, the dot at 0 with width 8 starts at 92.
        auto at = [&](double x, double w) { return rtl ? width() - x - w : x; };
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        double x = 0;
        const double mid = height() / 2.0;
        if (m_dash) {
            // Three 3 x 1.5 bars, each followed by 2, then 4.
            for (int i = 0; i < 3; ++i) {
                p.drawRect(QRectF(at(x, 3), mid - 0.75, 3, 1.5));
                x += 5;
            }
            x += 4;
        } else {
            p.drawEllipse(QRectF(at(x, 8), mid - 4, 8, 8));
            x += 14;
        }
        p.setPen(CurrentTheme::instance().colors().textSecondary);
        const double w = width() - x;
        p.drawText(QRectF(at(x, w), 0, w, height()),
                   int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter), m_label);
    }

private:
    bool m_dash;
    QColor m_color;
    QString m_label;
};

// The period segments on their hover-background track.
class PeriodTrack : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(CurrentTheme::instance().colors().surfaceVariant);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// The chart with 32 px kept for the left titles and 24 px for the bottom ones, and the tooltip
// of the day nearest the pointer (within 10 px).
class HistoryChartView : public QChartView {
public:
    // The values under the pointer: a box 16 px above the nearest day's point, centred on it,
    // at most 120 wide, with the date and the top-50 count in the accent colour, then the top-10
    // count in green.
    explicit HistoryChartView(QWidget *parent)
        : QChartView(parent),
          m_tooltip(new ChartTooltip(this, {.fill = [] { return CurrentTheme::instance().colors().surfaceVariant; },
                                            .radius = 4,
                                            .sidePadding = 16,
                                            .endPadding = 8,
                                            .maxWidth = 120,
                                            .alignment = Qt::AlignHCenter}))
    {
        // Without tracking, move events arrive only while a button is pressed, and the tooltip
        // would not follow a plain hover.
        setMouseTracking(true);
    }

    // One day of the history as the tooltip needs it: x is the value given to the series, and
    // top50 is also the height the tooltip is anchored to.
    struct Day {
        double x; // milliseconds
        QDate date;
        int top50;
        int top10;
    };
    void setDays(QList<Day> days)
    {
        m_days = std::move(days);
        // The tooltip still describes the days just replaced, so it goes until the next pointer
        // move. Call this after setChart, because placePlot works on the chart the view holds
        // then.
        m_tooltip->hide();
        placePlot();
    }
    ChartTooltip *tooltip() const { return m_tooltip; }
    // The view whose box the tooltip never covers (the legend with the period picker).
    void setKeepClear(QWidget *widget) { m_keepClear = widget; }

    // Shows the tooltip for the pointer at `pos`; hides it when no day is within 10 px.
    void hoverAt(QPointF pos)
    {
        QChart *c = chart();
        if (!c || c->series().isEmpty() || m_days.isEmpty()) {
            m_tooltip->hide();
            return;
        }
        // Serves only as a reference for the axes when mapping; every series is attached to the
        // same two, so any of them would give the same position.
        QAbstractSeries *series = c->series().first();
        const Day *nearest = nullptr;
        double best = 0;
        QPointF at;
        for (const Day &day : m_days) {
            // Goes from data values to chart, scene and then view pixels, the space of the pointer
            // position.
            const QPointF point = mapFromScene(c->mapToScene(c->mapToPosition(QPointF(day.x, day.top50), series)));
            // Only the horizontal distance counts, so the pointer may be at any height. On a tie
            // the earlier day stays, because a later one has to be strictly nearer.
            const double distance = std::abs(point.x() - pos.x());
            if (!nearest || distance < best) {
                nearest = &day;
                best = distance;
                at = point;
            }
        }
        if (!nearest || best > 10) {
            m_tooltip->hide();
            return;
        }
        const CustomThemes &colors = CurrentTheme::instance().colors();
        const QFont font = pieces::font(11, QFont::DemiBold);
        QList<ChartTooltip::Line> lines;
        lines.append({RankHistoryChart::dayTitle(nearest->date) + u'\n'
                          + ::translate(QStringLiteral("rank_history_top50")) + QStringLiteral(": ")
                          + QString::number(nearest->top50),
                      colors.accent, font});
        lines.append({::translate(QStringLiteral("rank_history_top10")) + QStringLiteral(": ") + QString::number(nearest->top10),
                      colors.green, font});
        // The box may stand out of the chart (over a point near the top it would be cut by the
        // view): it is placed in the window, over everything.
        const QSize size = m_tooltip->setLines(lines);
        const QPoint point = mapTo(window(), at.toPoint());
        // Centred over the point, 16 above it; 16 below it instead where above it would cover
        // what must stay clear (the period picker above the chart) or leave the window.
        QRect box(int(point.x() - size.width() / 2.0), point.y() - 16 - size.height(), size.width(), size.height());
        // Stays a null rectangle when there is no widget to keep clear or it is hidden; a null
        // rectangle intersects nothing, so only the window's top edge then matters.
        QRect keepClear;
        if (m_keepClear && m_keepClear->isVisible())
            keepClear = QRect(m_keepClear->mapTo(window(), QPoint(0, 0)), m_keepClear->size());
        // For a point at y = 40 and a box 40 high the top would be 40 - 16 - 40 = -16, so the box
        // moves below the point and starts at 56.
        if (box.intersects(keepClear) || box.top() < 0) box.moveTop(point.y() + 16);
        m_tooltip->showAt(box.topLeft());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QChartView::resizeEvent(event);
        // A plot area set by hand does not follow the size of the view, so each resize has to
        // compute it again.
        placePlot();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        hoverAt(event->position());
        QChartView::mouseMoveEvent(event);
    }

private:
    void placePlot()
    {
        QChart *c = chart();
        if (!c) return;
        // A view of 400 x 220 gets a plot from 32 to 392 across and from 8 to 196 down. The lower
        // bound of zero keeps the size from going negative while the view is still tiny.
        c->setPlotArea(QRectF(32, 8, std::max(0, width() - 32 - 8), std::max(0, height() - 8 - 24)));
        // A new plot area alone leaves the axes' titles where an earlier size put them (all at
        // one corner when the chart was built before it was shown): lay the axes out again.
        if (c->layout()) c->layout()->invalidate();
    }

    QPointer<ChartTooltip> m_tooltip;
    // setData deletes the period track and makes a new one each time; the guarded pointer turns
    // null in between instead of dangling.
    QPointer<QWidget> m_keepClear;
    QList<Day> m_days;
};

} // namespace

void RankHistoryChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(CurrentTheme::instance().colors().cardBackground);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// The floor of 5 gives the axis a height even when all counts are zero. Above it the curve gets 15
// % of headroom: 12 gives 13.8, rounded up to 14.
int RankHistoryChart::maxY(int largest) { return largest < 5 ? 5 : int(std::ceil(largest * 1.15)); }

QList<QDate> RankHistoryChart::titleDays(const QDate &first, const QDate &last, int periodDays)
{
    // For 1 to 30 March with a period of 30 the titles fall on the 6th, 11th, 16th, 21st and 26th;
    // the next step, the 31st, is past the end.
    const int step = periodDays <= 30 ? 5 : (periodDays <= 90 ? 15 : 30);
    QList<QDate> days;
    for (QDate d = first.addDays(step); d < last; d = d.addDays(step)) days << d;
    return days;
}

std::optional<QDate> RankHistoryChart::releaseDay(const AppVersion &version)
{
    const std::optional<Timestamp> released = VersionEditing::releaseOf(version);
    if (!released) return std::nullopt;
    // Converted to local time before the date is taken, as the history days are, so that a marker
    // lands on the same calendar day as its point.
    return released->toQDateTime().toLocalTime().date();
}

QString RankHistoryChart::dayTitle(const QDate &day)
{
    const QLocale locale(AppLocalizations::currentLanguageCode());
    return locale.monthName(day.month(), QLocale::ShortFormat) + u' ' + QString::number(day.day());
}

// The cast holds because the constructor creates m_view as a HistoryChartView, a type known only
// in this file; the header sees the plain base class.
QWidget *RankHistoryChart::tooltipBox() const { return static_cast<HistoryChartView *>(m_view)->tooltip(); }

QStringList RankHistoryChart::tooltipTexts() const
{
    auto *tip = static_cast<HistoryChartView *>(m_view)->tooltip();
    return tip->isVisible() ? tip->texts() : QStringList();
}

void RankHistoryChart::hoverAt(QPoint posInChart)
{
    static_cast<HistoryChartView *>(m_view)->hoverAt(posInChart);
}

RankHistoryChart::RankHistoryChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RankHistoryChart"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(12);
    m_legend = new QWidget(this);
    auto *legend = new QHBoxLayout(m_legend);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(16);
    col->addWidget(m_legend);
    m_stack = new QStackedWidget(this);
    // All three pages share this height, so switching between spinner, message and chart does not
    // move what lies below.
    m_stack->setFixedHeight(220);
    // The small ring turning in the middle while the first history loads.
    m_ring = new QWidget(m_stack);
    auto *ringBox = new QVBoxLayout(m_ring);
    m_spinner = new Spinner(18, 2, m_ring);
    ringBox->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_message = new QLabel(m_stack);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFont(pieces::font(12));
    m_view = new HistoryChartView(m_stack);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    // Lets the rounded card painted by paintEvent show through behind the plot.
    m_view->setStyleSheet(QStringLiteral("background: transparent"));
    m_stack->addWidget(m_ring);
    m_stack->addWidget(m_message);
    m_stack->addWidget(m_view);
    col->addWidget(m_stack);
}

void RankHistoryChart::setData(const QList<DailyRankSummary> &history, const QList<AppVersion> &versions, bool loading,
                               bool failed, int days, std::function<void(int)> onPeriodChanged)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    m_onPeriodChanged = std::move(onPeriodChanged);
    // Legend and period picker.
    auto *legend = static_cast<QHBoxLayout *>(m_legend->layout());
    // takeAt only detaches the layout item; the widget remains a child of the legend and has to be
    // deleted as well. For the stretch the widget is null, which delete accepts.
    while (QLayoutItem *item = legend->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointers refer to the buttons just deleted along with their track.
    m_periodButtons.clear();
    legend->addWidget(new LegendMark(false, c.green, translate(QStringLiteral("rank_history_top10")), m_legend));
    legend->addWidget(new LegendMark(false, c.accent, translate(QStringLiteral("rank_history_top50")), m_legend));
    legend->addWidget(new LegendMark(true, c.textTertiary, translate(QStringLiteral("rank_history_release")), m_legend));
    legend->addStretch(1);
    auto *track = new PeriodTrack(m_legend);
    // The previous track is gone by now, so the view needs the new one to keep its tooltip off the
    // picker.
    static_cast<HistoryChartView *>(m_view)->setKeepClear(track);
    auto *segments = new QHBoxLayout(track);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(0);
    for (int n : {30, 90, 180}) {
        auto *b = new QToolButton(track);
        b->setObjectName(QStringLiteral("period%1").arg(n));
        b->setText(translate(QStringLiteral("rank_history_days")).replace(QStringLiteral("{n}"), QString::number(n)));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(pieces::font(11, n == days ? QFont::DemiBold : QFont::Normal));
        b->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:6px;padding:4px 10px;color:%1;background:%2}")
                             .arg((n == days ? c.textPrimary : c.textTertiary).name(),
                                  n == days ? c.cardBackground.name() : QStringLiteral("transparent")));
        // Every tap reloads, the chosen period's too.
        connect(b, &QToolButton::clicked, this, [this, n] {
            // The member is read at the moment of the click, so the callback of the latest setData
            // runs; an empty one is ignored.
            if (m_onPeriodChanged) m_onPeriodChanged(n);
        });
        segments->addWidget(b);
        m_periodButtons << b;
    }
    legend->addWidget(track);

    m_days = days;
    // The spinner shows only while there is nothing to draw. A reload with two or more days at
    // hand keeps the chart on screen, and so does a failed one.
    if (loading && history.isEmpty()) {
        m_body = Body::ring;
        m_spinner->setColor(c.textTertiary);
        m_stack->setCurrentWidget(m_ring);
        return;
    }
    // A curve and a time axis of nonzero width both need two days. The chart built earlier stays
    // in the view with its signature, so the same data can come back without a rebuild.
    if (history.size() < 2) {
        m_body = failed ? Body::failed : Body::empty;
        m_message->setText(translate(failed ? QStringLiteral("rank_history_failed") : QStringLiteral("rank_history_empty")));
        m_message->setStyleSheet(QStringLiteral("color:%1").arg((failed ? c.red : c.textTertiary).name()));
        m_stack->setCurrentWidget(m_message);
        return;
    }
    m_body = Body::chart;
    m_stack->setCurrentWidget(m_view);
    rebuildChart(history, versions, days);
}

void RankHistoryChart::rebuildChart(const QList<DailyRankSummary> &history, const QList<AppVersion> &versions, int days)
{
    // Every colour the chart is drawn in: a light/dark switch or another accent draws it again.
    const CustomThemes &look = CurrentTheme::instance().colors();
    QString signature = QString::number(days);
    for (const QColor &colour : {look.accent, look.green, look.textPrimary, look.textTertiary, look.textMuted, look.border})
        signature += u'/' + QString::number(colour.rgba());
    signature += u';';
    for (const auto &d : history)
        signature += QStringLiteral("%1/%2/%3;").arg(d.date().microsSinceEpoch()).arg(d.top10Count()).arg(d.top50Count());
    for (const auto &v : versions) signature += v.id() + v.versionString();
    // A repeated call with the same signature keeps the chart, so it neither replays the animation
    // nor hides an open tooltip.
    if (signature == m_signature) return;
    m_signature = signature;

    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    // New data comes in over 150 ms.
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(kDataAnimationMs);
    chart->setAnimationEasingCurve(QEasingCurve::Linear);

    const QDate first = history.first().date().toQDateTime().toLocalTime().date();
    const QDate last = history.last().date().toQDateTime().toLocalTime().date();
    int largest = 0;
    QList<QPointF> top50, top10;
    QList<HistoryChartView::Day> tipDays;
    for (const DailyRankSummary &d : history) {
        const QDate day = d.date().toQDateTime().toLocalTime().date();
        // Uses the start of the day rather than the entry's own time, so that points sit exactly
        // where the titles and markers of that day do.
        const double x = double(msOf(day));
        top50 << QPointF(x, d.top50Count());
        top10 << QPointF(x, d.top10Count());
        tipDays.append({x, day, d.top50Count(), d.top10Count()});
        // Only the top-50 counts set the height of the axis; this relies on a day's top-10 count
        // not exceeding its top-50 count.
        largest = std::max(largest, d.top50Count());
    }
    const int yMax = maxY(largest);

    // A category axis places its labels at chosen values, which lets the titles sit on exact days
    // instead of at even divisions of the range.
    auto *axisX = new QCategoryAxis;
    axisX->setRange(double(msOf(first)), double(msOf(last)));
    axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisX->setGridLineVisible(false);
    axisX->setLineVisible(false);
    axisX->setLabelsFont(pieces::font(9));
    axisX->setLabelsColor(c.textMuted);
    for (const QDate &d : titleDays(first, last, days)) axisX->append(dayTitle(d), double(msOf(d)));
    auto *axisY = new QCategoryAxis;
    axisY->setRange(0, yMax);
    axisY->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Aims at about five labels in whole numbers: a maximum of 14 gives a step of 3 and the labels
    // 0, 3, 6, 9 and 12. The maximum itself gets no label.
    const int yStep = std::max(1, int(std::ceil(yMax / 5.0)));
    for (int v = 0; v < yMax; v += yStep) axisY->append(QString::number(v), v);
    axisY->setLabelsFont(pieces::font(9));
    axisY->setLabelsColor(c.textMuted);
    axisY->setLineVisible(false);
    QColor grid = c.border;
    grid.setAlpha(30);
    axisY->setGridLinePen(QPen(grid, 0.5));
    // Both axes have to be in the chart before a series is attached to them, just as each series
    // below is added before attachAxis is called on it.
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);

    auto addLine = [&](const QList<QPointF> &points, const QColor &color) {
        auto *upper = new QLineSeries;
        upper->append(smooth(points));
        auto *lower = new QLineSeries;
        // The lower edge repeats the x values of the smoothed curve at zero, so the fill reaches
        // straight down to the baseline.
        for (const QPointF &p : upper->points()) lower->append(p.x(), 0);
        auto *area = new QAreaSeries(upper, lower);
        // The area does not own its bounding lines; they go with it.
        upper->setParent(area);
        lower->setParent(area);
        QColor fill = color;
        fill.setAlphaF(0.08);
        area->setBrush(fill);
        area->setPen(Qt::NoPen);
        chart->addSeries(area);
        area->attachAxis(axisX);
        area->attachAxis(axisY);
        // The visible curve is a series of its own, because a pen on the area would also outline
        // its sides and the baseline.
        auto *line = new QLineSeries;
        line->append(upper->points());
        line->setPen(QPen(color, 2));
        chart->addSeries(line);
        line->attachAxis(axisX);
        line->attachAxis(axisY);
    };
    addLine(top50, c.accent);
    addLine(top10, c.green);

    m_markerDays.clear();
    QColor markerColor = c.textTertiary;
    markerColor.setAlphaF(0.6);
    for (const AppVersion &v : versions) {
        const std::optional<QDate> day = releaseDay(v);
        // Releases on the first or the last day still get a marker; those outside the range are
        // skipped, as their x would lie beyond the axis.
        if (!day || *day < first || *day > last) continue;
        // Follows the order of the versions, not of time, and holds a day twice when two versions
        // came out on it.
        m_markerDays << *day;
        auto *marker = new QLineSeries;
        marker->append(double(msOf(*day)), 0);
        marker->append(double(msOf(*day)), yMax);
        QPen pen(markerColor, 1);
        // Dash lengths count in pen widths, here 4 px on and 4 px off. The flat cap matters: a
        // square one would lengthen each dash to 5 px and shrink the gap to 3.
        pen.setDashPattern({4, 4});
        pen.setCapStyle(Qt::FlatCap);
        marker->setPen(pen);
        chart->addSeries(marker);
        marker->attachAxis(axisX);
        marker->attachAxis(axisY);
        // The chart is the parent item, so the label is deleted with it when the next rebuild
        // replaces the chart.
        auto *labelItem = new QGraphicsSimpleTextItem(QStringLiteral("v") + v.versionString(), chart);
        labelItem->setFont(pieces::font(9, QFont::DemiBold));
        labelItem->setBrush(c.textPrimary);
        const double x = double(msOf(*day));
        // Right of its line; a label that would leave the plot area goes left of it instead.
        auto place = [chart, labelItem, marker, x, yMax] {
            // Mapping goes through the marker, which has to be attached to its axes by now. With
            // the plot ending at 392, a line at 370 and a label 25 wide, 370 + 4 + 25 = 399 does
            // not fit, so the label starts at 370 - 4 - 25 = 341.
            const QPointF top = chart->mapToPosition(QPointF(x, yMax), marker);
            const double width = labelItem->boundingRect().width();
            const bool fitsRight = top.x() + 4 + width <= chart->plotArea().right();
            labelItem->setPos(fitsRight ? top.x() + 4 : top.x() - 4 - width, top.y() + 2);
        };
        // The label is placed in pixels, so it has to move whenever the plot area changes. With
        // the chart as context object the connection ends when the chart is deleted.
        connect(chart, &QChart::plotAreaChanged, labelItem->scene() ? static_cast<QObject *>(chart) : chart, place);
        place();
    }
    QChart *old = m_view->chart();
    m_view->setChart(chart);
    // setChart hands the previous chart back to the caller, which then has to delete it.
    if (old && old != chart) delete old;
    // Comes last because it sets the plot area on the chart the view now holds, and that change
    // puts the version labels in their final place.
    static_cast<HistoryChartView *>(m_view)->setDays(std::move(tipDays));
}
