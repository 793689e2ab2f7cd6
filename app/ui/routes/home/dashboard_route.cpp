/*
 * Shows the dashboard as three stacked pages, error, skeleton and body, that are built once and
 * then only swapped. Each state change of the bloc runs onState(), which picks the page; for the
 * body, fillBody() first copies the bloc's current figures into widgets that already exist. Input
 * goes the other way: buttons, the period selector and the checklist card send events to the bloc
 * or, through onChecklistAction(), to the main bloc. The skeleton and the body use the same label,
 * column and card helpers, so both lay out their sections alike. The pages must exist before the
 * first onState() call.
 */
#include "routes/home/dashboard_route.h"

#include "all_services.h"
#include "resources/widgets/pieces/metric_pieces.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/kit_icon_view.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_pill_selector.h"
#include "resources/widgets/shared/settings/settings_section_title.h"
#include "resources/widgets/shared/thin_scroll_bars.h"
#include "resources/widgets/tables/mini_keyword_table.h"
#include "routes/home/dashboard_bloc.h"
#include "routes/home/onboarding_checklist_card.h"
#include "routes/main/main_bloc.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Stands in a card's value place while the real number is not known, so that loading does not look
// like a count of zero.
const QString kDash = QStringLiteral("\u2013");

// The text is set as plain text, so characters such as < in an error message show as they are
// instead of being read as markup. The colour is written into the style sheet once, at the time of
// the call, and name() gives it as #rrggbb, without alpha.
QLabel *textLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return label;
}

// A section's title with the room above it that sets the sections apart.
QWidget *sectionTitle(const QString &key, QWidget *trailing = nullptr)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 22, 0, 0);
    line->setSpacing(8);
    line->addWidget(new SettingsSectionTitle(translate(key)), 0, Qt::AlignBottom);
    line->addStretch();
    if (trailing) {
        line->addWidget(trailing, 0, Qt::AlignBottom);
    }
    return row;
}

// The values are whole days. They must match what periodDays() returns, because fillBody() selects
// by that number, and the selector's callback multiplies them by 24 to get hours.
QList<GlassOption> periodOptions()
{
    return {{1, QStringLiteral("24h")}, {7, QStringLiteral("7d")}, {28, QStringLiteral("28d")}};
}

// --- Placeholder table geometry ---------------------------------------------------------------

constexpr double kTitleBlock = 20; // the section title's line and the 6 below it
// Heights in pixels, used by sizeHint(), shapes() and paintEvent() alike; the bars stay on their
// rows only while all three take them from here.
constexpr double kHeader = 36;
constexpr double kRow = 42;
constexpr double kBorder = 2;

} // namespace

// --- Metric row -------------------------------------------------------------------------------

DashboardMetricRow::DashboardMetricRow(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
}

// Keeps the existing widgets when only numbers changed and rebuilds the row when the number of
// cards, a label or a colour differs. On the first call m_cards is empty, so a list with any cards
// in it takes the rebuilding path.
void DashboardMetricRow::setCards(QList<Card> cards)
{
    bool sameCards = cards.size() == m_cards.size();
    // A difference ends the loop at once, and unequal sizes keep it from starting, so m_cards[i]
    // is never read past its end.
    for (qsizetype i = 0; sameCards && i < cards.size(); ++i) {
        sameCards = cards[i].label == m_cards[i].label && cards[i].color == m_cards[i].color;
    }
    if (!sameCards) {
        // Titles or colours changed (another language or theme): new cards.
        qDeleteAll(m_widgets);
        // The pointers dangle after qDeleteAll(). The layout needs no cleaning, because a deleted
        // widget leaves its layout by itself.
        m_widgets.clear();
        for (const Card &card : cards) {
            // An invalid colour becomes nullopt, which leaves the card on its default text colour.
            auto *widget = new MetricCard(card.label, card.value, std::nullopt,
                                          card.color.isValid() ? std::optional<QColor>(card.color) : std::nullopt, this);
            m_row->addWidget(widget, 1);
            m_widgets.append(widget);
        }
    } else {
        for (qsizetype i = 0; i < cards.size(); ++i) {
            // m_widgets and m_cards run in parallel, so the same index finds a card's widget and
            // its previous value. Unchanged values are not set again.
            if (cards[i].value != m_cards[i].value) m_widgets[i]->setValue(cards[i].value);
        }
    }
    // Must come last: the comparisons above need the previous cards.
    m_cards = std::move(cards);
}

// A bucket missing from the map counts as 0, so an empty map still gives six cards. For example r1
// = 2, r3 = 1 and r6_10 = 4 give "3", "4" and four times "0".
QList<DashboardMetricRow::Card> rankDistributionCards(const QMap<QString, int> &d)
{
    const int top5 = d.value(QStringLiteral("r1")) + d.value(QStringLiteral("r2")) + d.value(QStringLiteral("r3"))
        + d.value(QStringLiteral("r4")) + d.value(QStringLiteral("r5"));
    return {{QStringLiteral("#1\u20135"), QString::number(top5), {}},
            {QStringLiteral("#6\u201310"), QString::number(d.value(QStringLiteral("r6_10"))), {}},
            {QStringLiteral("#11\u201320"), QString::number(d.value(QStringLiteral("r11_20"))), {}},
            {QStringLiteral("#21\u201350"), QString::number(d.value(QStringLiteral("r21_50"))), {}},
            {QStringLiteral("#51\u2013100"), QString::number(d.value(QStringLiteral("r51_100"))), {}},
            {QStringLiteral("100+"), QString::number(d.value(QStringLiteral("r100_plus"))), {}}};
}

// Keeps the order and leaves nothing out, so row i belongs to mover i. showMovers() relies on this
// when it looks up the flag, the name and the icon by row index.
QList<KeywordRankDisplayRow> moverRows(const QList<DashboardMover> &movers)
{
    QList<KeywordRankDisplayRow> rows;
    rows.reserve(movers.size());
    for (const DashboardMover &mover : movers) {
        KeywordRankDisplayRow::Fields fields;
        fields.keyword = mover.keyword();
        fields.rank = mover.rank();
        fields.change = mover.change();
        fields.country = mover.country();
        rows.append(KeywordRankDisplayRow(fields));
    }
    return rows;
}

// --- Placeholder table ------------------------------------------------------------------------

SkeletonDashboardTable::SkeletonDashboardTable(QWidget *parent) : SkeletonWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

QSize SkeletonDashboardTable::sizeHint() const
{
    // With 15 rows the height is 20 + 2 * 2 + 36 + 15 * 42 = 690. The constructor fixes the widget
    // at this height; the width of 320 is only a hint, as the widget expands sideways.
    return QSize(320, int(kTitleBlock + 2 * kBorder + kHeader + kRowCount * kRow));
}

// All positions are worked out from left to right, and m() mirrors each finished rectangle for
// right-to-left layouts. At width 400 the rank column spans 306 to 378; mirrored, it spans 22 to
// 94.
QList<skeleton::Shape> SkeletonDashboardTable::shapes(double width, Qt::LayoutDirection direction)
{
    const bool rtl = direction == Qt::RightToLeft;
    const auto m = [&](const QRectF &r) { return rtl ? QRectF(width - r.right(), r.top(), r.width(), r.height()) : r; };
    // The columns of the mover table: keyword (the rest), change 90, status 50, rank 72, 8 apart,
    // 20 from the box's sides.
    const double box = kBorder;
    // The columns are placed from the right edge inwards, and the keyword column gets what is
    // left. At width 400 this gives rank 306, status 248, change 150 and keyword 22.
    const double right = width - kBorder - 20;
    const double rank = right - 72;
    const double status = rank - 8 - 50;
    const double change = status - 8 - 90;
    const double keyword = box + 20;
    QList<skeleton::Shape> list;
    list.append({m(QRectF(4, 0, 90, 11)), 4});
    // The middle of the header strip, 20 + 2 + 18 = 40; the header bars are 12 high and so start 6
    // above it.
    const double headerMiddle = kTitleBlock + kBorder + kHeader / 2;
    list.append({m(QRectF(keyword, headerMiddle - 6, 60, 12)), 4});
    // Centred in its column: 45 is half of the column's 90 and 25 is half of the bar's 50. The
    // status and rank bars follow the same pattern with their own widths.
    list.append({m(QRectF(change + 45 - 25, headerMiddle - 6, 50, 12)), 4});
    list.append({m(QRectF(status + 25 - 20, headerMiddle - 6, 40, 12)), 4});
    list.append({m(QRectF(rank + 36 - 20, headerMiddle - 6, 40, 12)), 4});
    for (int i = 0; i < kRowCount; ++i) {
        // The first row starts at 20 + 2 + 36 = 58, right below the header strip, which puts its
        // middle at 79.
        const double top = kTitleBlock + kBorder + kHeader + i * kRow;
        const double middle = top + kRow / 2;
        list.append({m(QRectF(keyword, middle - 12, 24, 24)), 6});
        // The widths cycle through 80, 105 and 130, and those of the line below through 110 and
        // 140, so neighbouring rows differ and the pattern repeats after six rows.
        list.append({m(QRectF(keyword + 32, middle - 14, 80 + 25 * (i % 3), 13)), 4});
        list.append({m(QRectF(keyword + 32, middle + 3, 110 + 30 * (i % 2), 11)), 4});
        // The radius is half the height, which makes this bar a pill.
        list.append({m(QRectF(change + 45 - 18, middle - 10, 36, 20)), 10});
        list.append({m(QRectF(status + 25 - 15, middle - 5.5, 30, 11)), 4});
        list.append({m(QRectF(rank, middle - 12, 72, 24)), 6});
    }
    return list;
}

void SkeletonDashboardTable::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen draws half its width on either side of the path. The inset of half a border keeps the
    // whole 2 pixel outline inside the widget, below the title block.
    const QRectF frame(kBorder / 2, kTitleBlock + kBorder / 2, width() - kBorder, height() - kTitleBlock - kBorder);
    p.setPen(QPen(c.surfaceVariant, kBorder));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 12, 12);
    QPainterPath clip;
    // The inner edge of the outline: 1 pixel further in than the frame, with the radius reduced
    // from 12 to 11 to match. Without this clip the square header strip would paint over the
    // rounded corners.
    clip.addRoundedRect(frame.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2), 11, 11);
    p.save();
    p.setClipPath(clip);
    p.fillRect(QRectF(0, kTitleBlock + kBorder, width(), kHeader), c.surfaceVariant);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceVariant);
    // Shades every second row, beginning with the second. The offsets equal those of shapes(), so
    // each stripe lies exactly behind its row's bars.
    for (int i = 1; i < kRowCount; i += 2) {
        p.drawRoundedRect(QRectF(kBorder + 12, kTitleBlock + kBorder + kHeader + i * kRow, width() - 2 * kBorder - 24, kRow), 8, 8);
    }
    // Lifts the clip before the bars are drawn; the title bar lies above the box and would
    // otherwise be cut away.
    p.restore();
    // Read once for the whole pass, so all the bars are painted at the same point of the
    // animation.
    const double v = phase();
    const skeleton::Shades shades = skeleton::shadesFor(CurrentTheme::instance().isDark());
    for (const skeleton::Shape &shape : shapes(width(), layoutDirection())) {
        skeleton::paintBox(p, shape.rect, shape.radius, v, shades);
    }
}

// --- Route ------------------------------------------------------------------------------------

DashboardRoute::DashboardRoute(MainBloc *mainBloc, ConnectAiOpener connectAi, QWidget *parent)
    : QWidget(parent), m_main(mainBloc), m_bloc(mainBloc ? mainBloc->dashboardBloc() : nullptr),
      m_connectAi(std::move(connectAi))
{
    setObjectName(QStringLiteral("DashboardRoute"));
    m_stack = new QStackedLayout(this);
    m_errorView = buildError();
    m_skeletonView = buildSkeleton();
    // The cast holds because buildBody() returns what scrollOf() made, which is a QScrollArea.
    m_bodyView = static_cast<QScrollArea *>(buildBody());
    m_stack->addWidget(m_errorView);
    m_stack->addWidget(m_skeletonView);
    m_stack->addWidget(m_bodyView);
    if (m_bloc) {
        connect(m_bloc, &BlocBase::stateChanged, this, &DashboardRoute::onState);
        m_bloc->add(RefreshChecklistDashboardEvent{});
    }
    // Card colours come from the theme: a new theme gives new cards.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, [this] {
        // The other pages need no refill here, and a body that is hidden now is filled by
        // onState() before it is shown again.
        if (m_view == View::body) fillBody();
    });
    // The bloc may have reached its state before this view was connected, and no signal will
    // repeat it, so the current state is applied by hand.
    onState();
}

DashboardRoute::~DashboardRoute() = default;

// A count of -1 means that no list has come yet. The first call only records the size, as the
// constructor has already asked for the checklist; going from 3 to 4 later asks for it again. Only
// the size is compared, so swapping one application for another asks for nothing.
void DashboardRoute::setApplications(const QList<Application> &applications)
{
    if (m_applicationCount >= 0 && applications.size() != m_applicationCount && m_bloc) {
        m_bloc->add(RefreshChecklistDashboardEvent{});
    }
    m_applicationCount = applications.size();
}

QWidget *DashboardRoute::buildError()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("DashboardErrorView"));
    auto *column = new QVBoxLayout(view);
    column->addStretch();
    auto *icon = new KitIconView(KitIcon::warning, 48, &CustomThemes::orange);
    icon->setObjectName(QStringLiteral("DashboardErrorIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(textLabel(translate(QStringLiteral("dashboard_error")), 15, QFont::DemiBold, c.textPrimary), 0, Qt::AlignHCenter);
    // Empty until onState() puts the error state's message in.
    m_errorMessage = textLabel(QString(), 12, QFont::Normal, c.textTertiary);
    m_errorMessage->setWordWrap(true);
    m_errorMessage->setAlignment(Qt::AlignHCenter);
    m_errorMessage->setMaximumWidth(420);
    // In a row of its own, so that the column asks its height for the width it gets: a
    // message of two lines is not cut to its first.
    auto *messageRow = new QHBoxLayout;
    // The stretches 1 : 4 : 1 offer the message two thirds of the width, up to its maximum of 420.
    messageRow->addStretch(1);
    messageRow->addWidget(m_errorMessage, 4);
    messageRow->addStretch(1);
    column->addLayout(messageRow);
    column->addSpacing(16);
    // The event's default is Figures::placeholder, which fits a retry: there are no figures on
    // screen to keep.
    auto *retry = new LiquidGlassPillButton(translate(QStringLiteral("retry")), [this] {
        if (m_bloc) m_bloc->add(LoadDashboardEvent{});
    }, c.accent);
    retry->setIcon(KitIcon::refresh);
    retry->setObjectName(QStringLiteral("DashboardRetry"));
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch();
    return view;
}

namespace {

// The colour stays invalid, so dashes appear in the primary text colour even where the real value
// will be green or red.
QList<DashboardMetricRow::Card> dashedCards(const QStringList &labels)
{
    QList<DashboardMetricRow::Card> cards;
    for (const QString &label : labels) cards.append({label, kDash, {}});
    return cards;
}

// The order is binding: fillBody() pairs these labels with their figures by index, as it does with
// the ranking and change labels below. A label added or moved here must be matched there.
QStringList teamLabels()
{
    return {translate(QStringLiteral("dashboard_applications")), translate(QStringLiteral("stat_keywords")),
            translate(QStringLiteral("dashboard_team_regions")), translate(QStringLiteral("dashboard_team_members"))};
}

QStringList rankingLabels()
{
    return {translate(QStringLiteral("stat_total_keywords")), translate(QStringLiteral("stat_ranked")),
            translate(QStringLiteral("stat_unranked"))};
}

QStringList changeLabels()
{
    return {translate(QStringLiteral("stat_improved")), translate(QStringLiteral("stat_declined")),
            translate(QStringLiteral("stat_new_entries")), translate(QStringLiteral("stat_dropped_out"))};
}

// A thin line (0.5 px) between the standing figures and the changes.
class SeparatorLine : public QWidget {
public:
    // The line sits at the bottom edge, so the height of 21 also provides the gap above it.
    SeparatorLine()
    {
        setFixedHeight(21);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(CurrentTheme::instance().colors().border, 0.5));
        // The 0.5 wide pen is centred on this height: at 20.25 it covers 20.0 to 20.5 and so stays
        // inside the widget.
        p.drawLine(QPointF(0, height() - 0.75), QPointF(width(), height() - 0.75));
    }
};

QWidget *titleBlock()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(textLabel(translate(QStringLiteral("home_title")), 26, QFont::Bold, c.textPrimary));
    column->addWidget(textLabel(translate(QStringLiteral("app_subtitle")), 12, QFont::Normal, c.textTertiary));
    return block;
}

// The content follows the width of the viewport, which is needed because the horizontal scroll bar
// is off. The scroll area takes ownership of the content.
QScrollArea *scrollOf(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second rule reaches the content widget through the viewport; QScrollArea would otherwise
    // have it fill its own background.
    scroll->setStyleSheet(thinScrollBars()
                          + QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    return scroll;
}

QVBoxLayout *pageColumn(QWidget *content)
{
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(0);
    return column;
}

// Without cards the row stays empty until fillBody() calls setCards() on it.
DashboardMetricRow *metricRow(QList<DashboardMetricRow::Card> cards = {})
{
    auto *row = new DashboardMetricRow;
    if (!cards.isEmpty()) row->setCards(std::move(cards));
    return row;
}

} // namespace

// Used twice, in the full skeleton and inside the body, where it covers the time when the overview
// is there but the changes are not. Each call builds a separate set of widgets.
QWidget *DashboardRoute::buildChangesSkeleton()
{
    // The period selector shows "24h" and does nothing; the change cards show dashes.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("DashboardChangesSkeleton"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(sectionTitle(QStringLiteral("dashboard_changes"),
                                   new LiquidGlassPillSelector(periodOptions(), 1, [](const QVariant &) {})));
    column->addWidget(metricRow(dashedCards(changeLabels())));
    column->addSpacing(22);
    auto *tables = new QHBoxLayout;
    tables->setSpacing(12);
    tables->addWidget(new SkeletonDashboardTable, 1);
    tables->addWidget(new SkeletonDashboardTable, 1);
    column->addLayout(tables);
    return box;
}

QWidget *DashboardRoute::buildSkeleton()
{
    auto *content = new QWidget;
    auto *column = pageColumn(content);
    column->addWidget(titleBlock());
    column->addWidget(sectionTitle(QStringLiteral("dashboard_team_overview")));
    column->addWidget(metricRow(dashedCards(teamLabels())));
    column->addWidget(sectionTitle(QStringLiteral("dashboard_ranking_overview")));
    column->addWidget(metricRow(dashedCards(rankingLabels())));
    column->addWidget(sectionTitle(QStringLiteral("section_rank_distribution")));
    // An empty map yields the six bucket labels with zeros, and the loop replaces the zeros by
    // dashes. This keeps the bucket names in one place.
    QList<DashboardMetricRow::Card> buckets = rankDistributionCards({});
    for (auto &card : buckets) card.value = kDash;
    column->addWidget(metricRow(buckets));
    column->addWidget(new SeparatorLine);
    column->addWidget(buildChangesSkeleton());
    column->addStretch();
    auto *scroll = scrollOf(content);
    scroll->setObjectName(QStringLiteral("DashboardSkeleton"));
    return scroll;
}

// Creates the widgets without figures and keeps pointers to those that fillBody() updates later.
QWidget *DashboardRoute::buildBody()
{
    auto *content = new QWidget;
    auto *column = pageColumn(content);
    column->addWidget(titleBlock());
    // The card's callback cannot await, so the coroutine is handed to spawnDetached().
    m_checklist = new OnboardingChecklistCard(
        [this](OnboardingStep step) { spawnDetached(onChecklistAction(step)); },
        [this] {
            if (m_bloc) m_bloc->add(DismissChecklistDashboardEvent{});
        });
    // The box carries the 16 pixel gap above the card; hiding the box instead of the card removes
    // the gap too.
    m_checklistBox = new QWidget;
    auto *checklistLayout = new QVBoxLayout(m_checklistBox);
    checklistLayout->setContentsMargins(0, 16, 0, 0);
    checklistLayout->addWidget(m_checklist);
    column->addWidget(m_checklistBox);
    column->addWidget(sectionTitle(QStringLiteral("dashboard_team_overview")));
    m_teamRow = metricRow();
    m_teamRow->setObjectName(QStringLiteral("DashboardTeam"));
    column->addWidget(m_teamRow);
    column->addWidget(sectionTitle(QStringLiteral("dashboard_ranking_overview")));
    m_rankingRow = metricRow();
    m_rankingRow->setObjectName(QStringLiteral("DashboardRanking"));
    column->addWidget(m_rankingRow);
    column->addWidget(sectionTitle(QStringLiteral("section_rank_distribution")));
    m_distributionRow = metricRow();
    m_distributionRow->setObjectName(QStringLiteral("DashboardDistribution"));
    column->addWidget(m_distributionRow);
    column->addWidget(new SeparatorLine);

    // The changes' placeholder until they arrived.
    m_changesPlaceholder = buildChangesSkeleton();
    column->addWidget(m_changesPlaceholder);

    // Holds the real changes section. fillBody() shows either this or the placeholder, never both.
    m_changes = new QWidget;
    m_changes->setObjectName(QStringLiteral("DashboardChanges"));
    auto *changes = new QVBoxLayout(m_changes);
    changes->setContentsMargins(0, 0, 0, 0);
    changes->setSpacing(0);
    // Turns the chosen days into hours, for example 7 into 168, which convert to the event's
    // microseconds without loss. The selection starts at one day, like the bloc's default period.
    m_period = new LiquidGlassPillSelector(periodOptions(), 1, [this](const QVariant &days) {
        if (m_bloc) m_bloc->add(ChangePeriodDashboardEvent{std::chrono::hours(24 * days.toInt())});
    });
    m_period->setObjectName(QStringLiteral("DashboardPeriod"));
    changes->addWidget(sectionTitle(QStringLiteral("dashboard_changes"), m_period));
    m_changesRow = metricRow();
    changes->addWidget(m_changesRow);
    m_moversRow = new QWidget;
    auto *movers = new QHBoxLayout(m_moversRow);
    // The gap above the tables belongs to this row, so it disappears with it when there are no
    // movers. It equals the spacing in the skeleton, which keeps the tables at the same height.
    movers->setContentsMargins(0, 22, 0, 0);
    movers->setSpacing(12);
    m_topMovers = new MiniKeywordTable;
    m_topMovers->setObjectName(QStringLiteral("DashboardTopMovers"));
    m_drops = new MiniKeywordTable;
    m_drops->setObjectName(QStringLiteral("DashboardBiggestDrops"));
    // Aligned to the top, so that a table with fewer rows is not stretched to the height of its
    // neighbour.
    movers->addWidget(m_topMovers, 1, Qt::AlignTop);
    movers->addWidget(m_drops, 1, Qt::AlignTop);
    changes->addWidget(m_moversRow);
    column->addWidget(m_changes);
    column->addStretch();
    auto *scroll = scrollOf(content);
    scroll->setObjectName(QStringLiteral("DashboardBody"));
    return scroll;
}

// Maps the bloc's state to a page and records it in m_view, which the theme handler reads to
// decide whether to refill.
void DashboardRoute::onState()
{
    if (!m_bloc) {
        m_stack->setCurrentWidget(m_bodyView);
        m_view = View::body;
        return;
    }
    switch (m_bloc->state().kind) {
    case DashboardState::error:
        m_errorMessage->setText(m_bloc->state().message);
        m_stack->setCurrentWidget(m_errorView);
        m_view = View::error;
        break;
    case DashboardState::loading:
        m_stack->setCurrentWidget(m_skeletonView);
        m_view = View::loading;
        break;
    // Covers both initial and finishLoading. The body is filled before it is brought to the front,
    // so it does not appear with the previous figures.
    default:
        fillBody();
        m_stack->setCurrentWidget(m_bodyView);
        m_view = View::body;
        break;
    }
}

namespace {

// The movers' table: each row tied to its mover, with the flag and the application's name under
// the keyword and the application's icon with its store badge before it.
void showMovers(MiniKeywordTable *table, const QString &title, const QList<DashboardMover> &movers)
{
    // Both callbacks capture their own copy of the list, because the table calls them with a row
    // index after the caller's list may be gone.
    table->setData(
        title, moverRows(movers),
        [movers](const KeywordRankDisplayRow &, int i) -> std::optional<QString> {
            const DashboardMover &mover = movers[i];
            return countryFlag(mover.country()) + QLatin1Char(' ') + mover.appName();
        },
        [movers](QPainter &p, const QRectF &square, const KeywordRankDisplayRow &, int i) {
            pieces::AppIconLook look;
            look.iconUrl = movers[i].iconUrl();
            look.platform = movers[i].platform();
            pieces::paintAppIcon(p, square, look);
        });
}

} // namespace

// Reads everything afresh from the bloc and may be called any number of times: after a state
// change, or after a theme change, when the new colours make setCards() build new cards.
void DashboardRoute::fillBody()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const DashboardBloc &b = *m_bloc;
    const bool show = b.showChecklist();
    m_checklistBox->setVisible(show);
    if (show) {
        m_checklist->setChecklist(b.checklist);
    }
    // Without statistics, default objects take their place, so the rows get their cards in the
    // initial state too.
    const DashboardTeam team = b.stats ? b.stats->team() : DashboardTeam();
    const DashboardRanking ranking = b.stats ? b.stats->ranking() : DashboardRanking();
    const QStringList tl = teamLabels();
    m_teamRow->setCards({{tl[0], QString::number(team.appCount()), {}},
                         {tl[1], QString::number(team.keywordCount()), {}},
                         {tl[2], QString::number(team.regionCount()), {}},
                         {tl[3], QString::number(team.memberCount()), {}}});
    const QStringList rl = rankingLabels();
    m_rankingRow->setCards({{rl[0], QString::number(ranking.total()), {}},
                            {rl[1], QString::number(ranking.ranked()), c.green},
                            {rl[2], QString::number(ranking.unranked()), c.textTertiary}});
    m_distributionRow->setCards(rankDistributionCards(ranking.distribution()));
    // The overview arrives before the changes, so the figures above can be real while this section
    // still shows its placeholder.
    m_changesPlaceholder->setVisible(!b.changesLoaded);
    m_changes->setVisible(b.changesLoaded);
    if (b.changesLoaded) {
        // The period lives in the bloc, which outlives this view; a newly built view therefore
        // shows the earlier choice instead of 24h.
        m_period->setSelected(b.periodDays());
        const DashboardChanges changes = b.activeChanges();
        const QStringList cl = changeLabels();
        m_changesRow->setCards({{cl[0], QString::number(changes.improved()), c.green},
                                {cl[1], QString::number(changes.declined()), c.red},
                                {cl[2], QString::number(changes.newEntries()), c.teal},
                                {cl[3], QString::number(changes.dropped()), c.orange}});
        const QList<DashboardMover> top = b.activeTopMovers();
        const QList<DashboardMover> drops = b.activeBiggestDrops();
        // The row goes only when both lists are empty. With one list empty, its table is hidden
        // and the other takes the full width, since hidden widgets get no room in a layout.
        m_moversRow->setVisible(!top.isEmpty() || !drops.isEmpty());
        m_topMovers->setVisible(!top.isEmpty());
        m_drops->setVisible(!drops.isEmpty());
        // Runs for an empty list as well, so a hidden table does not hold on to the movers of an
        // earlier period.
        showMovers(m_topMovers, translate(QStringLiteral("section_top_movers")), top);
        showMovers(m_drops, translate(QStringLiteral("section_biggest_drops")), drops);
    }
}

// Asks the bloc what the step should do and carries it out. Only connectAi suspends; the other
// kinds send one event to the main bloc and finish at once.
QCoro::Task<void> DashboardRoute::onChecklistAction(OnboardingStep step)
{
    // A guarded local copy: the main bloc may already be gone, and then the step does nothing.
    QPointer<MainBloc> main = m_main;
    if (!main) {
        co_return;
    }
    const ChecklistAction action = DashboardBloc::checklistAction(step);
    switch (action.kind) {
    case ChecklistAction::openAddApplication:
        main->add(OpenAddApplicationMainEvent{});
        break;
    case ChecklistAction::selectApplication:
        main->add(SelectApplicationMainEvent{action.applicationId, action.startRefresh});
        break;
    case ChecklistAction::openReports:
        main->add(ShowGlobalSettingsMainEvent{true, QStringLiteral("reports")});
        break;
    case ChecklistAction::connectAi: {
        // Calling an empty std::function would throw, so without an opener the step ends here.
        if (!m_connectAi) {
            break;
        }
        // The dashboard machine outlives this view: it takes the answer even if the view went.
        QPointer<DashboardBloc> bloc = m_bloc;
        // Members are used only up to this point. This view may be destroyed while the dialog is
        // open, so the code after co_await works with locals alone.
        auto opening = m_connectAi(this, main->sidebarWidth);
        const bool connected = co_await std::move(opening);
        // The answer counts only if the user connected and the bloc still exists and has not been
        // closed in the meantime. A dialog that ended without a connection changes nothing.
        if (connected && bloc && !bloc->isClosed()) {
            bloc->add(MarkAiConnectedDashboardEvent{});
        }
        break;
    }
    }
}
