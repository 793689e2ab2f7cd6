#include "routes/home/dashboard_route.h"

#include "all_services.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/thin_scroll_bars.h"
#include "routes/home/dashboard_bloc.h"
#include "routes/home/onboarding_checklist_card.h"
#include "routes/main/main_bloc.h"
#include "routes/main/main_glyphs.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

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

QLabel *sectionTitle(const QString &key)
{
    auto *label = textLabel(translate(key), 13, QFont::DemiBold, CurrentTheme::instance().colors().textPrimary);
    label->setContentsMargins(0, 18, 0, 8);
    return label;
}

const QString kDash = QStringLiteral("\u2013");

// A strip of rounded grey bars (the loading placeholders).
class SkeletonStrip : public QWidget {
public:
    explicit SkeletonStrip(QWidget *parent = nullptr) : QWidget(parent) { setMinimumHeight(42 * 15 + 36 + 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal half = (width() - 12) / 2.0;
        for (int t = 0; t < 2; ++t) {
            const qreal x0 = t * (half + 12);
            QColor bar = c.textTertiary;
            bar.setAlphaF(0.18);
            p.setPen(Qt::NoPen);
            p.setBrush(bar);
            p.drawRoundedRect(QRectF(x0, 0, 90, 11), 4, 4);
            const QRectF box(x0, 20, half, 36 + 42 * 15);
            p.setPen(QPen(c.border, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            p.setPen(Qt::NoPen);
            p.setBrush(bar);
            qreal hx = x0 + 12;
            for (int w : {60, 50, 40, 40}) {
                p.drawRoundedRect(QRectF(hx, 32, w, 11), 4, 4);
                hx += w + 24;
            }
            for (int i = 0; i < 15; ++i) {
                const qreal y = 20 + 36 + i * 42;
                if (i % 2 == 1) {
                    QColor tint = c.surfaceVariant;
                    p.fillRect(QRectF(x0 + 1, y, half - 2, 42), tint);
                }
                p.setBrush(bar);
                p.drawRoundedRect(QRectF(x0 + 12, y + 9, 24, 24), 6, 6);
                p.drawRoundedRect(QRectF(x0 + 44, y + 7, 80 + 25 * (i % 3), 13), 4, 4);
                p.drawRoundedRect(QRectF(x0 + 44, y + 24, 110 + 30 * (i % 2), 11), 4, 4);
                const qreal right = x0 + half - 12;
                p.drawRoundedRect(QRectF(right - 72, y + 9, 72, 24), 6, 6);
                p.drawRoundedRect(QRectF(right - 72 - 12 - 30, y + 15, 30, 11), 4, 4);
                p.drawRoundedRect(QRectF(right - 72 - 24 - 30 - 36, y + 11, 36, 20), 6, 6);
            }
        }
    }
};

} // namespace

// A three-way choice of the change period: "24h", "7d", "28d".
class DashboardPeriodSelector : public QWidget {
public:
    explicit DashboardPeriodSelector(std::function<void(int)> onChoose, QWidget *parent = nullptr)
        : QWidget(parent), m_onChoose(std::move(onChoose))
    {
        setFixedSize(150, 28);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("DashboardPeriodSelector"));
    }
    void setSelected(int days)
    {
        m_selected = days;
        update();
    }
    int selected() const { return m_selected; }
    static const QList<QPair<int, QString>> &options()
    {
        static const QList<QPair<int, QString>> list{{1, QStringLiteral("24h")}, {7, QStringLiteral("7d")}, {28, QStringLiteral("28d")}};
        return list;
    }
    QRect optionRect(int i) const
    {
        const int w = (width() - 4) / 3;
        const int slot = layoutDirection() == Qt::RightToLeft ? 2 - i : i;
        return QRect(2 + slot * w, 2, w, height() - 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor glass = CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(glass);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        QFont font = this->font();
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        p.setFont(font);
        for (int i = 0; i < options().size(); ++i) {
            const QRect r = optionRect(i);
            const bool on = options()[i].first == m_selected;
            if (on) {
                p.setBrush(c.accent);
                p.drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
            }
            p.setPen(on ? QColor(Qt::white) : c.textSecondary);
            p.drawText(r, Qt::AlignCenter, options()[i].second);
            p.setPen(Qt::NoPen);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        for (int i = 0; i < options().size(); ++i) {
            if (optionRect(i).contains(event->position().toPoint()) && m_onChoose) {
                m_onChoose(options()[i].first);
            }
        }
    }

private:
    std::function<void(int)> m_onChoose;
    int m_selected = 1;
};

// --- Metric row -------------------------------------------------------------------------------

DashboardMetricRow::DashboardMetricRow(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(74);
}

void DashboardMetricRow::setCards(QList<Card> cards)
{
    m_cards = std::move(cards);
    update();
}

void DashboardMetricRow::paintEvent(QPaintEvent *)
{
    if (m_cards.isEmpty()) {
        return;
    }
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal gap = 12;
    const qreal w = (width() - gap * (m_cards.size() - 1)) / m_cards.size();
    QFont labelFont = font();
    labelFont.setPixelSize(11);
    labelFont.setWeight(QFont::Medium);
    QFont valueFont = font();
    valueFont.setPixelSize(22);
    valueFont.setWeight(QFont::Bold);
    for (int i = 0; i < m_cards.size(); ++i) {
        const int slot = rtl ? int(m_cards.size()) - 1 - i : i;
        const QRectF box(slot * (w + gap), 0.5, w, height() - 1);
        p.setPen(QPen(c.border, 0.5));
        p.setBrush(c.cardBackground);
        p.drawRoundedRect(box, 10, 10);
        const QRectF inner = box.adjusted(14, 12, -14, -10);
        const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft);
        p.setFont(labelFont);
        p.setPen(c.textSecondary);
        p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 16), start | Qt::AlignVCenter,
                   QFontMetrics(labelFont).elidedText(m_cards[i].label, Qt::ElideRight, int(inner.width())));
        p.setFont(valueFont);
        p.setPen(m_cards[i].color.isValid() ? m_cards[i].color : c.textPrimary);
        p.drawText(QRectF(inner.left(), inner.top() + 18, inner.width(), 30), start | Qt::AlignVCenter,
                   QFontMetrics(valueFont).elidedText(m_cards[i].value, Qt::ElideRight, int(inner.width())));
    }
}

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

// --- Mover table ------------------------------------------------------------------------------

DashboardMoverTable::DashboardMoverTable(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DashboardMoverTable::setMovers(const QString &title, const QList<DashboardMover> &movers)
{
    m_title = title;
    m_movers = movers;
    setFixedHeight(sizeHint().height());
    update();
}

QSize DashboardMoverTable::sizeHint() const
{
    return QSize(300, 22 + 36 + 42 * int(m_movers.size()) + 2);
}

void DashboardMoverTable::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    QFont titleFont = font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::DemiBold);
    p.setFont(titleFont);
    p.setPen(c.textPrimary);
    p.drawText(QRectF(0, 0, width(), 16), start, m_title);
    const QRectF box(0.5, 22.5, width() - 1, height() - 23);
    p.setPen(QPen(c.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 10, 10);
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(c.textTertiary);
    auto x = [&](qreal from, qreal w) { return rtl ? box.right() - from - w : box.left() + from; };
    p.drawText(QRectF(x(12, 120), box.top(), 120, 36), start, translate(QStringLiteral("dashboard_column_keyword")));
    p.drawText(QRectF(x(box.width() - 12 - 120, 120), box.top(), 120, 36), end, translate(QStringLiteral("dashboard_column_rank")));
    QFont keywordFont = font();
    keywordFont.setPixelSize(13);
    keywordFont.setWeight(QFont::Medium);
    for (int i = 0; i < m_movers.size(); ++i) {
        const DashboardMover &m = m_movers[i];
        const qreal y = box.top() + 36 + i * 42;
        if (i % 2 == 1) {
            p.fillRect(QRectF(box.left() + 1, y, box.width() - 2, 42), c.surfaceVariant);
        }
        drawLetterIcon(p, QRectF(x(12, 24), y + 9, 24, 24), m.appName());
        p.setFont(keywordFont);
        p.setPen(c.textPrimary);
        const qreal textWidth = box.width() - 44 - 120;
        p.drawText(QRectF(x(44, textWidth), y + 5, textWidth, 17), start,
                   QFontMetrics(keywordFont).elidedText(m.keyword(), Qt::ElideRight, int(textWidth)));
        p.setFont(small);
        p.setPen(c.textSecondary);
        p.drawText(QRectF(x(44, textWidth), y + 22, textWidth, 15), start,
                   QFontMetrics(small).elidedText(countryShortName(m.country()) + QStringLiteral(" \u00B7 ") + m.appName(),
                                                  Qt::ElideRight, int(textWidth)));
        const QString rank = m.rank() > 0 ? QStringLiteral("#") + QString::number(m.rank()) : kDash;
        const QString change = m.change() == 0 ? QString()
                                                : (m.change() > 0 ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC"))
                + QString::number(std::abs(m.change()));
        p.setFont(keywordFont);
        p.setPen(c.textPrimary);
        p.drawText(QRectF(x(box.width() - 12 - 110, 50), y, 50, 42), end, rank);
        p.setFont(small);
        p.setPen(m.change() > 0 ? c.green : c.red);
        p.drawText(QRectF(x(box.width() - 12 - 52, 52), y, 52, 42), end, change);
    }
}

// --- Route ------------------------------------------------------------------------------------

DashboardRoute::DashboardRoute(MainBloc *mainBloc, QWidget *parent)
    : QWidget(parent), m_main(mainBloc), m_bloc(mainBloc ? mainBloc->dashboardBloc() : nullptr)
{
    setObjectName(QStringLiteral("DashboardRoute"));
    m_stack = new QStackedLayout(this);
    m_errorView = buildError();
    m_skeletonView = buildSkeleton();
    m_bodyView = static_cast<QScrollArea *>(buildBody());
    m_stack->addWidget(m_errorView);
    m_stack->addWidget(m_skeletonView);
    m_stack->addWidget(m_bodyView);
    if (m_bloc) {
        connect(m_bloc, &BlocBase::stateChanged, this, &DashboardRoute::onState);
        m_bloc->add(RefreshChecklistDashboardEvent{});
    }
    onState();
}

DashboardRoute::~DashboardRoute() = default;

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
    auto *icon = new QLabel;
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        drawMainGlyph(p, QRectF(0, 0, 48, 48), MainGlyph::warning, c.orange);
    }
    icon->setPixmap(pixmap);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(textLabel(translate(QStringLiteral("dashboard_error")), 15, QFont::DemiBold, c.textPrimary), 0, Qt::AlignHCenter);
    m_errorMessage = textLabel(QString(), 12, QFont::Normal, c.textTertiary);
    m_errorMessage->setWordWrap(true);
    m_errorMessage->setAlignment(Qt::AlignHCenter);
    m_errorMessage->setMaximumWidth(420);
    column->addWidget(m_errorMessage, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    QPixmap refresh(28, 28);
    refresh.fill(Qt::transparent);
    {
        QPainter p(&refresh);
        drawMainGlyph(p, QRectF(0, 0, 28, 28), MainGlyph::refresh, Qt::white);
    }
    auto *retry = new LiquidGlassPillButton(translate(QStringLiteral("retry")), [this] {
        if (m_bloc) m_bloc->add(LoadDashboardEvent{});
    }, c.accent);
    retry->setIcon(QIcon(refresh));
    retry->setObjectName(QStringLiteral("DashboardRetry"));
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch();
    return view;
}

namespace {

QList<DashboardMetricRow::Card> dashedCards(const QStringList &labels)
{
    QList<DashboardMetricRow::Card> cards;
    for (const QString &label : labels) cards.append({label, kDash, {}});
    return cards;
}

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

QWidget *separator()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(CurrentTheme::instance().colors().border.name()));
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 20, 0, 0);
    layout->addWidget(line);
    return box;
}

QWidget *titleBlock()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(2);
    column->addWidget(textLabel(translate(QStringLiteral("home_title")), 26, QFont::Bold, c.textPrimary));
    column->addWidget(textLabel(translate(QStringLiteral("app_subtitle")), 12, QFont::Normal, c.textTertiary));
    return block;
}

QWidget *changesHeader(QWidget *selector)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(sectionTitle(QStringLiteral("dashboard_changes")));
    line->addStretch();
    line->addWidget(selector, 0, Qt::AlignBottom);
    return row;
}

QScrollArea *scrollOf(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(thinScrollBars()
                          + QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    return scroll;
}

} // namespace

QWidget *DashboardRoute::buildSkeleton()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(0);
    column->addWidget(titleBlock());
    column->addWidget(sectionTitle(QStringLiteral("dashboard_team_overview")));
    auto *team = new DashboardMetricRow;
    team->setCards(dashedCards(teamLabels()));
    column->addWidget(team);
    column->addWidget(sectionTitle(QStringLiteral("dashboard_ranking_overview")));
    auto *ranking = new DashboardMetricRow;
    ranking->setCards(dashedCards(rankingLabels()));
    column->addWidget(ranking);
    column->addWidget(sectionTitle(QStringLiteral("section_rank_distribution")));
    auto *distribution = new DashboardMetricRow;
    QList<DashboardMetricRow::Card> buckets = rankDistributionCards({});
    for (auto &card : buckets) card.value = kDash;
    distribution->setCards(buckets);
    column->addWidget(distribution);
    column->addWidget(separator());
    auto *selector = new DashboardPeriodSelector([](int) {});
    column->addWidget(changesHeader(selector));
    auto *changes = new DashboardMetricRow;
    changes->setCards(dashedCards(changeLabels()));
    column->addWidget(changes);
    column->addSpacing(16);
    column->addWidget(new SkeletonStrip);
    column->addStretch();
    auto *scroll = scrollOf(content);
    scroll->setObjectName(QStringLiteral("DashboardSkeleton"));
    return scroll;
}

QWidget *DashboardRoute::buildBody()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(0);
    column->addWidget(titleBlock());
    m_checklist = new OnboardingChecklistCard(
        [this](OnboardingStep step) { spawnDetached(onChecklistAction(step)); },
        [this] {
            if (m_bloc) m_bloc->add(DismissChecklistDashboardEvent{});
        });
    auto *checklistBox = new QWidget;
    auto *checklistLayout = new QVBoxLayout(checklistBox);
    checklistLayout->setContentsMargins(0, 12, 0, 0);
    checklistLayout->addWidget(m_checklist);
    column->addWidget(checklistBox);
    m_checklist->setProperty("box", QVariant::fromValue<QObject *>(checklistBox));
    column->addWidget(sectionTitle(QStringLiteral("dashboard_team_overview")));
    m_teamRow = new DashboardMetricRow;
    column->addWidget(m_teamRow);
    column->addWidget(sectionTitle(QStringLiteral("dashboard_ranking_overview")));
    m_rankingRow = new DashboardMetricRow;
    column->addWidget(m_rankingRow);
    column->addWidget(sectionTitle(QStringLiteral("section_rank_distribution")));
    m_distributionRow = new DashboardMetricRow;
    m_distributionRow->setObjectName(QStringLiteral("DashboardDistribution"));
    column->addWidget(m_distributionRow);
    column->addWidget(separator());

    // Placeholder of the changes until they arrived.
    m_changesPlaceholder = new QWidget;
    {
        auto *placeholder = new QVBoxLayout(m_changesPlaceholder);
        placeholder->setContentsMargins(0, 0, 0, 0);
        placeholder->setSpacing(0);
        placeholder->addWidget(changesHeader(new DashboardPeriodSelector([](int) {})));
        auto *changes = new DashboardMetricRow;
        changes->setCards(dashedCards(changeLabels()));
        placeholder->addWidget(changes);
        placeholder->addSpacing(16);
        placeholder->addWidget(new SkeletonStrip);
    }
    column->addWidget(m_changesPlaceholder);

    m_changes = new QWidget;
    m_changes->setObjectName(QStringLiteral("DashboardChanges"));
    auto *changes = new QVBoxLayout(m_changes);
    changes->setContentsMargins(0, 0, 0, 0);
    changes->setSpacing(0);
    m_period = new DashboardPeriodSelector([this](int days) {
        if (m_bloc) m_bloc->add(ChangePeriodDashboardEvent{std::chrono::hours(24 * days)});
    });
    changes->addWidget(changesHeader(m_period));
    m_changesRow = new DashboardMetricRow;
    changes->addWidget(m_changesRow);
    m_moversRow = new QWidget;
    auto *movers = new QHBoxLayout(m_moversRow);
    movers->setContentsMargins(0, 16, 0, 0);
    movers->setSpacing(12);
    m_topMovers = new DashboardMoverTable;
    m_topMovers->setObjectName(QStringLiteral("DashboardTopMovers"));
    m_drops = new DashboardMoverTable;
    m_drops->setObjectName(QStringLiteral("DashboardBiggestDrops"));
    movers->addWidget(m_topMovers, 1, Qt::AlignTop);
    movers->addWidget(m_drops, 1, Qt::AlignTop);
    changes->addWidget(m_moversRow);
    column->addWidget(m_changes);
    column->addStretch();
    Q_UNUSED(c);
    auto *scroll = scrollOf(content);
    scroll->setObjectName(QStringLiteral("DashboardBody"));
    return scroll;
}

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
    default:
        fillBody();
        m_stack->setCurrentWidget(m_bodyView);
        m_view = View::body;
        break;
    }
}

void DashboardRoute::fillBody()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const DashboardBloc &b = *m_bloc;
    const bool show = b.showChecklist();
    if (auto *box = qobject_cast<QWidget *>(m_checklist->property("box").value<QObject *>())) {
        box->setVisible(show);
    }
    if (show) {
        m_checklist->setChecklist(b.checklist);
    }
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
    m_changesPlaceholder->setVisible(!b.changesLoaded);
    m_changes->setVisible(b.changesLoaded);
    if (b.changesLoaded) {
        m_period->setSelected(b.periodDays());
        const DashboardChanges changes = b.activeChanges();
        const QStringList cl = changeLabels();
        m_changesRow->setCards({{cl[0], QString::number(changes.improved()), c.green},
                                {cl[1], QString::number(changes.declined()), c.red},
                                {cl[2], QString::number(changes.newEntries()), c.teal},
                                {cl[3], QString::number(changes.dropped()), c.orange}});
        const QList<DashboardMover> top = b.activeTopMovers();
        const QList<DashboardMover> drops = b.activeBiggestDrops();
        m_moversRow->setVisible(!top.isEmpty() || !drops.isEmpty());
        m_topMovers->setVisible(!top.isEmpty());
        m_drops->setVisible(!drops.isEmpty());
        m_topMovers->setMovers(translate(QStringLiteral("section_top_movers")), top);
        m_drops->setMovers(translate(QStringLiteral("section_biggest_drops")), drops);
    }
}

QCoro::Task<void> DashboardRoute::onChecklistAction(OnboardingStep step)
{
    QPointer<DashboardRoute> self(this);
    QPointer<MainBloc> main = m_main;
    if (!main) {
        co_return;
    }
    AllServices &services = AllServices::instance();
    const QList<Application> applications = services.applicationService ? services.applicationService->getAll() : QList<Application>();
    auto openFirst = [&](bool refresh) {
        if (applications.isEmpty()) {
            main->add(OpenAddApplicationMainEvent{});
            return;
        }
        if (refresh && services.teamTrackedKeywordService) {
            for (const Application &application : applications) {
                if (!services.teamTrackedKeywordService->trackedRankIdsForApplication(application.id()).empty()) {
                    main->add(SelectApplicationMainEvent{application.id(), true});
                    return;
                }
            }
        }
        main->add(SelectApplicationMainEvent{applications.first().id(), false});
    };
    switch (step) {
    case OnboardingStep::app:
        main->add(OpenAddApplicationMainEvent{});
        break;
    case OnboardingStep::keywords:
        openFirst(false);
        break;
    case OnboardingStep::ranks:
        openFirst(true);
        break;
    case OnboardingStep::ai: {
        if (!m_connectAi) {
            break;
        }
        auto opening = m_connectAi(this, main->sidebarWidth);
        const bool connected = co_await std::move(opening);
        if (connected && self && m_bloc) {
            m_bloc->add(MarkAiConnectedDashboardEvent{});
        }
        break;
    }
    case OnboardingStep::reports:
        main->add(ShowGlobalSettingsMainEvent{true, QStringLiteral("reports")});
        break;
    }
}
