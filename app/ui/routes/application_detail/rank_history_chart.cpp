#include "routes/application_detail/rank_history_chart.h"
#include "routes/application_detail/detail_widgets.h"

#include "routes/application_detail/application_detail_bloc.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

namespace {

using detailui::pxFont;

qint64 msOf(const QDate &day) { return day.startOfDay().toMSecsSinceEpoch(); }

// A line through the points that does not overshoot them (monotone cubic), sampled densely.
QList<QPointF> smooth(const QList<QPointF> &pts)
{
    const int n = int(pts.size());
    if (n < 3) return pts;
    QList<double> d(n - 1), m(n);
    for (int i = 0; i < n - 1; ++i) d[i] = (pts[i + 1].y() - pts[i].y()) / (pts[i + 1].x() - pts[i].x());
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (int i = 1; i < n - 1; ++i) m[i] = (d[i - 1] * d[i] <= 0) ? 0 : (d[i - 1] + d[i]) / 2;
    for (int i = 0; i < n - 1; ++i) {
        if (d[i] == 0) {
            m[i] = m[i + 1] = 0;
            continue;
        }
        const double a = m[i] / d[i], b = m[i + 1] / d[i];
        const double s = a * a + b * b;
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            m[i] = t * a * d[i];
            m[i + 1] = t * b * d[i];
        }
    }
    QList<QPointF> out;
    for (int i = 0; i < n - 1; ++i) {
        const double h = pts[i + 1].x() - pts[i].x();
        for (int k = 0; k < 6; ++k) {
            const double t = k / 6.0;
            const double h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
            const double h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
            out << QPointF(pts[i].x() + t * h, h00 * pts[i].y() + h10 * h * m[i] + h01 * pts[i + 1].y() + h11 * h * m[i + 1]);
        }
    }
    out << pts.last();
    return out;
}

class Ring : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(CurrentTheme::instance().colors().textTertiary, 2));
        p.drawArc(QRectF(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18), 90 * 16, 270 * 16);
    }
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

int RankHistoryChart::maxY(int largest) { return largest < 5 ? 5 : int(std::ceil(largest * 1.15)); }

QList<QDate> RankHistoryChart::titleDays(const QDate &first, const QDate &last, int periodDays)
{
    const int step = periodDays <= 30 ? 5 : (periodDays <= 90 ? 15 : 30);
    QList<QDate> days;
    for (QDate d = first.addDays(step); d < last; d = d.addDays(step)) days << d;
    return days;
}

std::optional<QDate> RankHistoryChart::releaseDay(const AppVersion &version)
{
    if (version.releasedAt()) return version.releasedAt()->toQDateTime().toLocalTime().date();
    const Json &regions = version.regionMetadata();
    if (!regions.is_object() || regions.empty()) return std::nullopt;
    const Json &first = regions.begin().value();
    if (!first.is_object()) return std::nullopt;
    auto it = first.find("appCurrentVersionReleaseDate");
    if (it == first.end() || !it->is_string()) return std::nullopt;
    const std::optional<Timestamp> t = ApplicationDetailBloc::parseReleaseDate(jsonString(*it));
    if (!t) return std::nullopt;
    return t->toQDateTime().toLocalTime().date();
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
    m_stack->setFixedHeight(220);
    m_ring = new Ring(m_stack);
    m_message = new QLabel(m_stack);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFont(pxFont(12));
    m_view = new QChartView(m_stack);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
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
    while (QLayoutItem *item = legend->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_periodButtons.clear();
    auto legendItem = [&](const QString &mark, const QColor &color, const QString &text) {
        auto *l = new QLabel(m_legend);
        l->setTextFormat(Qt::RichText);
        l->setText(QStringLiteral("<span style='color:%1'>%2</span> <span style='color:%3'>%4</span>")
                       .arg(color.name(), mark, c.textSecondary.name(), text.toHtmlEscaped()));
        l->setFont(pxFont(11));
        legend->addWidget(l);
    };
    legendItem(QStringLiteral("●"), c.green, translate(QStringLiteral("rank_history_top10")));
    legendItem(QStringLiteral("●"), c.accent, translate(QStringLiteral("rank_history_top50")));
    legendItem(QStringLiteral("┅"), c.textTertiary, translate(QStringLiteral("rank_history_release")));
    legend->addStretch(1);
    for (int n : {30, 90, 180}) {
        auto *b = new QToolButton(m_legend);
        b->setObjectName(QStringLiteral("period%1").arg(n));
        b->setText(translate(QStringLiteral("rank_history_days")).replace(QStringLiteral("{n}"), QString::number(n)));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(pxFont(11, n == days ? QFont::DemiBold : QFont::Normal));
        b->setStyleSheet(QStringLiteral("QToolButton{border-radius:6px;padding:4px 10px;color:%1;background:%2}")
                             .arg((n == days ? c.textPrimary : c.textTertiary).name(),
                                  n == days ? c.cardBackground.name() : QStringLiteral("transparent")));
        connect(b, &QToolButton::clicked, this, [this, n] {
            if (m_onPeriodChanged) m_onPeriodChanged(n);
        });
        legend->addWidget(b);
        m_periodButtons << b;
    }

    m_days = days;
    if (loading && history.isEmpty()) {
        m_body = Body::ring;
        m_stack->setCurrentWidget(m_ring);
        return;
    }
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
    QString signature = QString::number(days) + QString::number(int(CurrentTheme::instance().colors().accent.rgba()))
                      + QString::number(CurrentTheme::instance().colors().textPrimary.rgba());
    for (const auto &d : history)
        signature += QStringLiteral("%1/%2/%3;").arg(d.date().microsSinceEpoch()).arg(d.top10Count()).arg(d.top50Count());
    for (const auto &v : versions) signature += v.id() + v.versionString();
    if (signature == m_signature) return;
    m_signature = signature;

    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setAnimationOptions(QChart::NoAnimation);

    const QDate first = history.first().date().toQDateTime().toLocalTime().date();
    const QDate last = history.last().date().toQDateTime().toLocalTime().date();
    int largest = 0;
    QList<QPointF> top50, top10;
    for (const DailyRankSummary &d : history) {
        const double x = double(msOf(d.date().toQDateTime().toLocalTime().date()));
        top50 << QPointF(x, d.top50Count());
        top10 << QPointF(x, d.top10Count());
        largest = std::max(largest, d.top50Count());
    }
    const int yMax = maxY(largest);

    auto *axisX = new QCategoryAxis;
    axisX->setRange(double(msOf(first)), double(msOf(last)));
    axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisX->setGridLineVisible(false);
    axisX->setLineVisible(false);
    axisX->setLabelsFont(pxFont(9));
    axisX->setLabelsColor(c.textMuted);
    // Month names in the interface language, not the system's.
    const QLocale locale(AppLocalizations::currentLanguageCode());
    for (const QDate &d : titleDays(first, last, days)) axisX->append(locale.toString(d, QStringLiteral("MMM d")), double(msOf(d)));
    auto *axisY = new QCategoryAxis;
    axisY->setRange(0, yMax);
    axisY->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int yStep = std::max(1, int(std::ceil(yMax / 5.0)));
    for (int v = 0; v < yMax; v += yStep) axisY->append(QString::number(v), v);
    axisY->setLabelsFont(pxFont(9));
    axisY->setLabelsColor(c.textMuted);
    axisY->setLineVisible(false);
    QColor grid = c.border;
    grid.setAlpha(30);
    axisY->setGridLinePen(QPen(grid, 0.5));
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);

    auto addLine = [&](const QList<QPointF> &points, const QColor &color) {
        auto *upper = new QLineSeries;
        upper->append(smooth(points));
        auto *lower = new QLineSeries;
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
        if (!day || *day < first || *day > last) continue;
        m_markerDays << *day;
        auto *marker = new QLineSeries;
        marker->append(double(msOf(*day)), 0);
        marker->append(double(msOf(*day)), yMax);
        QPen pen(markerColor, 1);
        pen.setDashPattern({4, 4});
        pen.setCapStyle(Qt::FlatCap);
        marker->setPen(pen);
        chart->addSeries(marker);
        marker->attachAxis(axisX);
        marker->attachAxis(axisY);
        auto *labelItem = new QGraphicsSimpleTextItem(QStringLiteral("v") + v.versionString(), chart);
        labelItem->setFont(pxFont(9, QFont::DemiBold));
        labelItem->setBrush(c.textPrimary);
        const double x = double(msOf(*day));
        auto place = [chart, labelItem, marker, x, yMax] {
            const QPointF top = chart->mapToPosition(QPointF(x, yMax), marker);
            labelItem->setPos(top.x() + 4, top.y() + 2);
        };
        connect(chart, &QChart::plotAreaChanged, labelItem->scene() ? static_cast<QObject *>(chart) : chart, place);
        place();
    }
    QChart *old = m_view->chart();
    m_view->setChart(chart);
    if (old && old != chart) delete old;
}
