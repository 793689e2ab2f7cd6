/*
 * Shows one keyword's rank history as a chart with a period selector, a hover tooltip and a legend
 * for choosing competitors. The constructor builds the widgets and starts loadHistory(), which
 * fills m_history and clears m_loading. Changes of period, selection or theme, and the loaded
 * history, all go through rebuild(), which makes a new m_model and replaces series, axes and
 * marker labels. Hovering only reads m_model. The coroutines hold a QPointer to the view and test
 * it after waiting, since the view may be gone by then.
 */
#include "resources/widgets/dialogs/rank_chart_view.h"

#include "resources/widgets/shared/chart_tooltip.h"

#include "resources/widgets/dialogs/competitor_picker_dialog.h"
#include "resources/widgets/dialogs/country_picker_dialog.h"
#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/keyword_rank_chart_dialog.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_pill_selector.h"
#include "resources/widgets/shared/spinner.h"
#include "resources/widgets/shared/text_direction.h"
#include "resources/widgets/tables/competitor_chip_grid.h"
#include "services/errors/error_text.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kDayMs = 86'400'000.0;

// fromRgba() keeps the alpha byte, which the QColor constructor taking a single number would
// ignore.
QColor argb(quint32 value) { return QColor::fromRgba(value); }

} // namespace

// The view becomes a child of the dialog's card, so the dialog must not be null. The services are
// read from DialogServices::current() here and again later, so they have to be set up before the
// view is created.
RankChartView::RankChartView(KeywordRankChartDialog *dialog, QString applicationId, QString keyword, QString country,
                             QString applicationName, double anchorX)
    : QWidget(dialog->card()), m_dialog(dialog), m_applicationId(std::move(applicationId)),
      m_keyword(std::move(keyword)), m_country(std::move(country)), m_applicationName(std::move(applicationName)),
      m_anchorX(anchorX)
{
    setObjectName(QStringLiteral("RankChartView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = dialog_look::label(m_keyword, 17, QFont::Bold, &dialog_look::textPrimary, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    titles->addWidget(title);
    titles->addWidget(dialog_look::label(countryFlag(m_country) + QLatin1Char(' ') + countryDisplayName(m_country), 11,
                                         QFont::Normal, &dialog_look::textMuted, this));
    header->addLayout(titles, 1);
    QList<GlassOption> periods;
    // The chosen number is passed on as periodDays. RankChartModel::build labels each day for 30,
    // every third for 90 and every fifteenth for 365, so new periods should be checked against
    // those limits.
    for (int days : {30, 90, 365}) {
        periods.append({days, QString::number(days) + translate(QStringLiteral("chart_days"))});
    }
    m_periodSelector =
        new LiquidGlassPillSelector(periods, m_period, [this](const QVariant &days) { setPeriod(days.toInt()); }, this);
    m_periodSelector->setObjectName(QStringLiteral("period"));
    header->addWidget(m_periodSelector, 0, Qt::AlignVCenter);
    header->addSpacing(8);
    auto *close = new DialogCloseButton([this] { m_dialog->dismiss(); }, this);
    close->setObjectName(QStringLiteral("closeButton"));
    header->addWidget(close);
    layout->addLayout(header);

    // The order in which pages are added fixes the numbers used in rebuild() and loadHistory(): 0
    // is the spinner, 1 the text for too little data, 2 the chart and 3 the failure text.
    m_stack = new QStackedWidget(this);
    auto *loading = new QWidget(m_stack);
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *spinner = new Spinner(24, 2.5, loading);
    spinner->setObjectName(QStringLiteral("loading"));
    spinner->setColor(dialog_look::accent());
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    m_notEnough = dialog_look::label(translate(QStringLiteral("chart_not_enough_data")), 13, QFont::Normal,
                                     &dialog_look::textMuted, m_stack);
    m_notEnough->setObjectName(QStringLiteral("notEnoughData"));
    m_notEnough->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_notEnough);
    m_chart = new QChart;
    m_chart->setBackgroundVisible(false);
    m_chart->setPlotAreaBackgroundVisible(false);
    m_chart->legend()->hide();
    m_chart->setMargins(QMargins(0, 8, 8, 0));
    m_chart->setAnimationOptions(QChart::SeriesAnimations);
    m_chart->setAnimationDuration(150);
    m_chart->setAnimationEasingCurve(QEasingCurve::Linear);
    m_chartView = new QChartView(m_chart, m_stack);
    m_chartView->setObjectName(QStringLiteral("chart"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setStyleSheet(QStringLiteral("background: transparent;"));
    m_chartView->setMouseTracking(true);
    // In a graphics view the viewport receives the mouse events, so both the tracking and the
    // event filter have to be set on it. Without tracking, moves would arrive only while a button
    // is held down.
    m_chartView->viewport()->setMouseTracking(true);
    m_chartView->viewport()->installEventFilter(this);
    m_stack->addWidget(m_chartView);
    m_failureText = dialog_look::label(QString(), 13, QFont::Normal, &dialog_look::textMuted, m_stack);
    m_failureText->setObjectName(QStringLiteral("loadFailed"));
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setWordWrap(true);
    m_stack->addWidget(m_failureText);
    // The tooltip: a date line, then one line per touched point in its line's colour, at most
    // 300 wide, kept inside the chart.
    m_tooltip = new ChartTooltip(m_chartView,
                                 {.fill = [] { return CurrentTheme::instance().isDark() ? QColor(0xFF3B3B40) : QColor(Qt::white); },
                                  .border = [] { return dialog_look::border(); },
                                  .radius = 8,
                                  .sidePadding = 10,
                                  .endPadding = 6,
                                  .maxWidth = 300,
                                  .rowHeight = 16,
                                  .alignment = Qt::AlignLeft});
    // The version labels are plain graphics items placed by pixel, so they must be moved whenever
    // the plot area changes, for example on a resize.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { placeMarkerLabels(); });
    layout->addWidget(m_stack, 1);

    m_legend = new QWidget(this);
    m_legend->setObjectName(QStringLiteral("legend"));
    auto *legendRow = new QHBoxLayout(m_legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(10);
    DialogServices &services = DialogServices::current();
    CompetitorChipGrid::Source source;
    // The function is copied into the lambda and may be empty, in which case each lookup reports
    // no cached competitor.
    source.cached = [cached = services.cachedCompetitor](const QString &id) {
        return cached ? cached(id) : std::nullopt;
    };
    source.fill = services.fillCompetitorNames;
    m_chips = new CompetitorChipGrid(std::move(source), m_legend);
    m_chips->setObjectName(QStringLiteral("chips"));
    legendRow->addWidget(m_chips, 1, Qt::AlignTop);
    m_competitorsButton = new LiquidGlassPillButton(
        translate(QStringLiteral("chart_competitors")), [this] { spawnDetached(openCompetitorPicker()); },
        dialog_look::accent(), false, m_legend);
    m_competitorsButton->setObjectName(QStringLiteral("competitors"));
    legendRow->addWidget(m_competitorsButton, 0, Qt::AlignTop);
    layout->addWidget(m_legend);

    const auto versions = DialogServices::current().versionsFor;
    // The versions are read once, so their markers stay the same for as long as the view lives.
    m_versions = versions ? versions(m_applicationId) : QList<AppVersion>();
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, [this] { rebuild(); });
    // The first call shows the spinner and hides the legend. Loading has to start last, because a
    // QCoro task runs at once up to its first suspension, and loadHistory() uses the widgets made
    // above.
    rebuild();
    spawnDetached(loadHistory());
}

RankChartView::~RankChartView() = default;

// Fetches the history once and then shows either the chart or the reason for the failure. An
// exception is turned into text inside the catch block, so both outcomes pass the same check that
// the view and its dialog are still there.
QCoro::Task<void> RankChartView::loadHistory()
{
    QPointer<RankChartView> self(this);
    QList<KeywordRanksSnapshot> history;
    std::optional<QString> failure;
    try {
        auto fetching = DialogServices::current().fetchHistory(m_applicationId, m_keyword, m_country);
        history = co_await std::move(fetching);
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    // Members may be touched only after this check: the view can be destroyed, or the dialog
    // closed, while the fetch is pending.
    if (!self || !self->m_dialog || !self->m_dialog->isOpen()) {
        co_return;
    }
    if (failure) {
        // The dialog stays without a chart: the reason replaces the spinner.
        m_failure = *failure;
        // m_loading stays set on this path. A later theme or period change therefore makes
        // rebuild() return early and, because m_failure is set, show this page again instead of
        // the spinner.
        m_failureText->setText(translate(QStringLiteral("rank_history_failed")) + QStringLiteral("\n") + *failure);
        m_stack->setCurrentIndex(3);
        co_return;
    }
    m_history = std::move(history);
    m_loading = false;
    // The application's own record goes into the competitor cache once, so the legend and the
    // tooltips name it like any competitor.
    DialogServices &services = DialogServices::current();
    if (const auto application = services.applicationById ? services.applicationById(m_applicationId) : std::nullopt;
        application && !application->appId().isEmpty() && services.cacheCompetitor) {
        CompetitorApp::Fields record;
        record.appId = application->appId();
        record.appName = m_applicationName;
        record.iconUrl = application->iconUrl();
        record.cachedAt = Timestamp::now();
        record.platform = application->platform();
        services.cacheCompetitor(CompetitorApp(std::move(record)));
    }
    rebuild();
    // The names come after the chart, so a slow lookup does not hold it back. Until a name is
    // cached, nameOf() gives "..." in the tooltip.
    spawnDetached(fetchMissingCompetitorNames());
}

// Gathers the competitors from the whole history, not just the chosen period, and then from the
// latest rank. Ids keep the order in which they first appear; the set only makes the check for
// duplicates quick.
QStringList RankChartView::allCompetitorIds() const
{
    QStringList ids;
    QSet<QString> seen;
    auto add = [&](const QString &id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    };
    for (const KeywordRanksSnapshot &s : m_history) {
        for (auto it = s.competitorPositions().cbegin(); it != s.competitorPositions().cend(); ++it) {
            add(it.key());
        }
    }
    DialogServices &services = DialogServices::current();
    if (services.latestRank) {
        if (const auto rank = services.latestRank(m_applicationId, m_keyword, m_country)) {
            for (const QString &id : rank->competitorAppIds()) {
                add(id);
            }
        }
    }
    if (services.applicationById) {
        if (const auto application = services.applicationById(m_applicationId)) {
            // The application has a line of its own and must not be offered as its own competitor.
            ids.removeAll(application->appId());
        }
    }
    return ids;
}

QCoro::Task<void> RankChartView::fetchMissingCompetitorNames()
{
    DialogServices &services = DialogServices::current();
    if (!services.fillCompetitorNames) {
        co_return;
    }
    QPointer<RankChartView> self(this);
    // Hands over every known id, including those whose names are already cached.
    auto filling = services.fillCompetitorNames(allCompetitorIds());
    co_await std::move(filling);
    if (self && self->m_dialog && self->m_dialog->isOpen()) {
        // Names do not affect the series, so the legend alone is refreshed and the chart does not
        // animate again.
        self->rebuildLegend();
    }
}

QString RankChartView::nameOf(const QString &id) const
{
    const QString name = DialogServices::current().cachedCompetitorName(id);
    return name.isEmpty() ? QStringLiteral("...") : name;
}

void RankChartView::setPeriod(int days)
{
    m_period = days;
    rebuild();
}

// The list is stored as given; the model and the legend each use only its first five ids.
void RankChartView::setSelection(const QStringList &ids)
{
    m_selection = ids;
    rebuild();
}

// Brings everything on screen in line with the current period, selection, history and theme. While
// m_loading is set it only picks the spinner or the failure page. Otherwise it builds the model,
// updates the legend and, if there is data, clears the chart and fills it again: first the axes,
// then the lines, then the version markers.
void RankChartView::rebuild()
{
    m_periodSelector->setSelected(m_period);
    if (m_loading) {
        m_stack->setCurrentIndex(m_failure ? 3 : 0);
        m_legend->hide();
        return;
    }
    const auto accent = DialogServices::current().accentArgb;
    const QLocale locale(AppLocalizations::currentLanguageCode());
    m_model = RankChartModel::build(m_history, m_versions, m_period, m_selection, Timestamp::now(),
                                    accent ? accent() : 0xFF007AFF,
                                    [&locale](int month) { return locale.monthName(month, QLocale::ShortFormat); });
    // Comes before the check for an empty model, so that competitors can still be added or removed
    // in a period without data.
    rebuildLegend();
    // The tooltip describes points of the previous model, which may no longer exist.
    m_tooltip->hide();
    if (m_model.empty) {
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);

    // The chart frees the drawing of a removed series only later, and while an animation runs
    // that drawing still reads its series: the old series stop animating before they go, and go
    // after their drawings (deleting them at once crashes in the running animation).
    m_chart->setAnimationOptions(QChart::NoAnimation);
    for (QAbstractSeries *series : m_chart->series()) {
        m_chart->removeSeries(series);
        series->deleteLater();
    }
    // Animation is switched on again before the new series are added, so that they animate in.
    m_chart->setAnimationOptions(QChart::SeriesAnimations);
    // Axes go after the series that were attached to them. removeAxis() passes ownership to the
    // caller, so they have to be deleted here.
    for (QAbstractAxis *axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    // The list is emptied along with its items because adding axes below can change the plot area,
    // and placeMarkerLabels() would then walk over deleted labels.
    qDeleteAll(m_markerLabels);
    m_markerLabels.clear();

    const CustomThemes &colors = CurrentTheme::instance().colors();
    QColor gridColor = colors.border;
    gridColor.setAlpha(30);

    auto *x = new QCategoryAxis;
    // Each label belongs to one midnight, so it stands at that value and not in the middle between
    // two.
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setRange(m_model.minX, m_model.maxX);
    x->setStartValue(m_model.minX);
    // Day i gets i + 1 of the invisible characters, so the empty labels of days 1 and 2 still
    // differ, with two characters and three.
    for (int i = 0; i < m_model.axisDays.size(); ++i) {
        // Category labels must be distinct: thinned-out and repeated labels get zero-width spaces.
        x->append(m_model.dayLabels.at(i) + QString(i + 1, QChar(0x200B)), m_model.axisDays.at(i));
    }
    x->setLabelsFont(pieces::font(10));
    // Keeps labels whole where Qt would otherwise shorten them with dots for lack of room.
    x->setTruncateLabels(false);
    x->setLabelsColor(colors.textMuted);
    // There is one vertical grid line per axis day, which would be far too dense for 90 or 365
    // days.
    x->setGridLineVisible(m_period == 30);
    x->setGridLinePen(QPen(gridColor, 0.5));
    x->setLinePen(QPen(colors.border, 0.5));
    m_chart->addAxis(x, Qt::AlignBottom);

    auto *y = new QCategoryAxis;
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The scale runs from 0, where the fills end, to one unit above rank 1, so the best rank does
    // not touch the upper edge.
    y->setRange(0, m_model.maxY + 1);
    y->setStartValue(0);
    // With maxY 11 and a step of 2, the values 2, 4, 6, 8 and 10 read #10, #8, #6, #4 and #2, and
    // 12 stays blank. The counter n only sets the number of invisible characters that keep the
    // labels distinct.
    for (int v = m_model.yStep, n = 0; v <= m_model.maxY + 1; v += m_model.yStep, ++n) {
        y->append(RankChartModel::leftLabel(v, m_model.maxY) + QString(n + 1, QChar(0x200B)), v);
    }
    y->setLabelsFont(pieces::font(10));
    y->setLabelsColor(colors.textMuted);
    y->setGridLinePen(QPen(gridColor, 0.5));
    y->setLinePen(QPen(colors.border, 0.5));
    m_chart->addAxis(y, Qt::AlignLeft);

    // Each line's colour at alpha 15 fills the area down to the axis, in both themes.
    constexpr int kFillAlpha = 15;
    // Adds two series per line: a pale area down to 0 and the line itself. A line without points
    // adds nothing to the chart.
    auto addLine = [&](const RankChartModel::Line &line) {
        if (line.points.isEmpty()) {
            return;
        }
        const QColor color = argb(line.color);
        auto *upper = new QLineSeries;
        upper->append(line.points);
        auto *lower = new QLineSeries;
        for (const QPointF &point : line.points) {
            lower->append(point.x(), 0);
        }
        auto *area = new QAreaSeries(upper, lower);
        // The area does not own its bounding lines; they go with it.
        upper->setParent(area);
        lower->setParent(area);
        QColor fill = color;
        fill.setAlpha(kFillAlpha);
        area->setBrush(fill);
        // An outline would also trace the sides and the bottom of the area, not just the rank
        // line.
        area->setPen(Qt::NoPen);
        // attachAxis() works only once both the series and the axis belong to the chart, so the
        // order of these calls matters.
        m_chart->addSeries(area);
        area->attachAxis(x);
        area->attachAxis(y);
        auto *series = new QLineSeries;
        series->append(line.points);
        series->setPen(QPen(color, 2.5));
        // With points visible, a line of a single day still shows as a dot; it has no segment to
        // draw.
        series->setPointsVisible(true);
        // The line draws its points with the marker size as their radius.
        series->setMarkerSize(3);
        series->setColor(color);
        m_chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    };
    addLine(m_model.application);
    for (const RankChartModel::Line &line : m_model.competitors) {
        addLine(line);
    }
    QColor markerColor = colors.textPrimary;
    markerColor.setAlpha(100);
    for (const RankChartModel::Marker &marker : m_model.markers) {
        // A version marker is a line of two points at the same x, running over the full height of
        // the scale.
        auto *series = new QLineSeries;
        series->append(marker.x, 0);
        series->append(marker.x, m_model.maxY + 1);
        QPen pen(markerColor, 1);
        pen.setDashPattern({4, 4});
        series->setPen(pen);
        m_chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
        auto *label = new QGraphicsSimpleTextItem(marker.label, m_chart);
        label->setFont(pieces::font(10, QFont::Medium));
        label->setBrush(markerColor);
        // The x value is kept with the label so that placeMarkerLabels() can work out its pixel
        // position again later.
        label->setData(0, marker.x);
        m_markerLabels.append(label);
    }
    // A rebuild that leaves the plot area unchanged sends no plotAreaChanged, so the new labels
    // are also placed here.
    placeMarkerLabels();
}

void RankChartView::placeMarkerLabels()
{
    for (QGraphicsSimpleTextItem *label : m_markerLabels) {
        // Maps the marker's x at the top of the scale to chart coordinates; the label then sits 3
        // pixels to the right of its dashed line.
        const QPointF top = m_chart->mapToPosition(QPointF(label->data(0).toDouble(), m_model.maxY + 1));
        label->setPos(top + QPointF(3, 0));
    }
}

void RankChartView::rebuildLegend()
{
    if (m_loading) {
        m_legend->hide();
        return;
    }
    m_legend->show();
    // The application's chip comes first, in the accent colour and without a remove mark; the
    // competitors follow in the colours of their lines.
    DialogServices &services = DialogServices::current();
    const std::optional<Application> application =
        services.applicationById ? services.applicationById(m_applicationId) : std::nullopt;
    const QString own = application ? application->appId() : QString();
    // The ids and the palette are built in parallel. With own id A and selection B and C, the ids
    // are A, B, C and the colours are the accent followed by the first two competitor colours.
    // Without an own id both lists leave out the first place, so the colours still match the
    // lines.
    QStringList ids;
    if (!own.isEmpty()) {
        ids.append(own);
    }
    for (const QString &id : m_selection.mid(0, 5)) {
        if (!ids.contains(id)) {
            ids.append(id);
        }
    }
    QList<QColor> palette;
    if (!own.isEmpty()) {
        palette.append(dialog_look::accent());
    }
    for (quint32 color : RankChartModel::competitorColors(services.accentArgb ? services.accentArgb() : 0xFF007AFF)) {
        palette.append(argb(color));
    }
    CompetitorChipGrid::Inputs inputs;
    inputs.ids = ids;
    inputs.selectedIds = ids;
    // Room for the application and five competitors.
    inputs.maxSelected = 6;
    inputs.palette = palette;
    if (!own.isEmpty()) {
        inputs.fixedIds = {own};
    }
    // Every chip shown is a selected one, so a toggle can only mean removal. The application's own
    // id does nothing here unless it is in m_selection.
    inputs.onToggle = [this](const QString &id) {
        if (m_selection.contains(id)) {
            QStringList rest = m_selection;
            rest.removeAll(id);
            setSelection(rest);
        }
    };
    m_chips->setInputs(std::move(inputs));
    m_chips->update();
    // Set on each rebuild, since this also runs after a theme change and the accent may be
    // different.
    m_competitorsButton->setColor(dialog_look::accent());
    m_competitorsButton->setIcon(KitIcon::plus);
    // Without any known competitor there is nothing to pick, so the button is hidden.
    m_competitorsButton->setVisible(!allCompetitorIds().isEmpty());
}

QCoro::Task<void> RankChartView::openCompetitorPicker()
{
    QPointer<RankChartView> self(this);
    // last() must not be called on an empty list, so a missing history gives no positions.
    const QMap<QString, int> positions = m_history.isEmpty() ? QMap<QString, int>() : m_history.last().competitorPositions();
    std::optional<StorePlatform> platform;
    if (const auto byId = DialogServices::current().applicationById) {
        if (const auto application = byId(m_applicationId)) {
            platform = application->platform();
        }
    }
    // The 5 is the same limit that the model and the legend apply to the selection.
    auto picking = CompetitorPickerDialog::show(this, allCompetitorIds(), m_selection, positions, 5, m_anchorX, platform);
    const std::optional<QStringList> chosen = co_await std::move(picking);
    // No result leaves the selection as it was, whereas an empty list clears it.
    if (!self || !chosen) {
        co_return;
    }
    self->setSelection(*chosen);
}

// Finds the nearest point of each line at a position in chart coordinates and returns the text
// lines, or an empty list when nothing is close. Despite being const, it also fills m_tooltip when
// there is something to show, so the tooltip's size is current only after this call.
QStringList RankChartView::tooltipFor(const QPointF &position) const
{
    if (m_model.empty) {
        return {};
    }
    struct Touch {
        QPointF value;
        QString name;
        QColor color;
    };
    QList<Touch> touches;
    auto scan = [&](const RankChartModel::Line &line, const QString &name) {
        // Only the horizontal distance counts, up to 10.5 pixels, so the pointer may be anywhere
        // above or below a point. With points 8 and 12 pixels away, only the first is taken; at
        // equal distances the later one wins.
        double best = 10.5;
        std::optional<QPointF> nearest;
        for (const QPointF &point : line.points) {
            const double distance = std::abs(m_chart->mapToPosition(point).x() - position.x());
            if (distance <= best) {
                best = distance;
                nearest = point;
            }
        }
        if (nearest) {
            touches.append({*nearest, name, argb(line.color)});
        }
    };
    scan(m_model.application, m_applicationName);
    for (const RankChartModel::Line &line : m_model.competitors) {
        scan(line, nameOf(line.id));
    }
    if (touches.isEmpty()) {
        return {};
    }
    // The date: the axis day nearest to the first touched point (the later one on a tie).
    const double x0 = touches.first().value.x();
    int nearestDay = 0;
    for (int i = 0; i < m_model.axisDays.size(); ++i) {
        if (std::abs(m_model.axisDays.at(i) - x0) <= std::abs(m_model.axisDays.at(nearestDay) - x0)) {
            nearestDay = i;
        }
    }
    // Without a time zone the milliseconds are read as local time, so a local midnight gives back
    // its own calendar day.
    const QDateTime day = QDateTime::fromMSecsSinceEpoch(qint64(m_model.axisDays.value(nearestDay, x0)));
    QStringList lines{QString::number(day.date().day()) + QLatin1Char('.') + QString::number(day.date().month()) +
                      QLatin1Char('.') + QString::number(day.date().year())};
    QList<ChartTooltip::Line> shown{{lines.first(), dialog_look::textSecondary(), pieces::font(10)}};
    for (const Touch &touch : touches) {
        // Turns the height back into a rank: with maxY 47, a y of 45 reads "#3".
        const QString rank = QStringLiteral("#") + QString::number(RankChartModel::rankAt(touch.value.y(), m_model.maxY));
        lines << rank + QStringLiteral("  ") + touch.name;
        shown.append({touch.name, touch.color, pieces::font(10, QFont::Medium), rank + QStringLiteral("  "),
                      pieces::font(11, QFont::Bold)});
    }
    m_tooltip->setLines(shown);
    return lines;
}

bool RankChartView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_chartView->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // The pointer position goes from the viewport to the scene and then to the chart,
            // whose coordinates mapToPosition() uses for the points.
            const QPointF scenePos =
                m_chartView->mapToScene(static_cast<QMouseEvent *>(event)->position().toPoint());
            const QPointF chartPos = m_chart->mapFromScene(scenePos);
            if (tooltipFor(chartPos).isEmpty()) {
                m_tooltip->hide();
            } else {
                // Only the tooltip moves; the series stay as they are.
                const QRectF plot = m_chart->plotArea();
                const QSizeF box = m_tooltip->size();
                // The tooltip starts 12 pixels to the right of the pointer and 8 above it, and is
                // then pushed back inside the plot.
                QPointF pos = chartPos + QPointF(12, -box.height() - 8);
                // std::clamp needs an upper bound no smaller than the lower one. The inner max
                // ensures that when the tooltip is wider than the plot, and the tooltip then
                // starts at the left edge.
                pos.setX(std::clamp(pos.x(), plot.left(), std::max(plot.left(), plot.right() - box.width())));
                pos.setY(std::clamp(pos.y(), plot.top(), std::max(plot.top(), plot.bottom() - box.height())));
                // The way back goes from the chart through the scene and the view to the window,
                // whose coordinates showAt() is given.
                const QPoint inView = m_chartView->mapFromScene(m_chart->mapToScene(pos));
                m_tooltip->showAt(m_chartView->mapTo(m_chartView->window(), inView));
            }
        } else if (event->type() == QEvent::Leave) {
            m_tooltip->hide();
        }
    }
    // The event is passed on after the tooltip has been handled, so the chart view still receives
    // it.
    return QWidget::eventFilter(watched, event);
}
