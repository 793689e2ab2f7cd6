#include "resources/widgets/progress/worker_panel.h"

#include "routes/main/main_bloc.h"
#include "routes/main/sidebar/sidebar_pieces.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/time_source.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

std::int64_t nowMicros()
{
    return TimeSource::instance().wallMicros();
}

QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// The figures of a refresh's bar: its count and the time left at the stored pace.
template <class Refresh>
TimedProgressBar::Values refreshBarValues(const Refresh &refresh)
{
    const AutoRefreshPreferencesService &prefs = AutoRefreshPreferencesService::instance();
    TimedProgressBar::Values v;
    v.completed = refresh.completed;
    v.total = refresh.total;
    v.label = translate(QStringLiteral("progress_refreshing_keywords"));
    v.secondsLeft = refresh_estimate::secondsLeft(refresh.completed, refresh.total, refresh.workers,
                                                  prefs.getWorkerCount(), prefs.getKeywordPause(), nowMicros());
    return v;
}

QLabel *sectionTitle(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(11);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QString elided(const QString &text, const QFont &font, qreal width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, int(width)));
}

// One line on the given side of the rectangle, laid out in the text's own direction: a Latin
// keyword on a right-to-left page keeps its ellipsis at its end and "~30s" its order.
void drawLine(QPainter &p, const QRectF &rect, Qt::Alignment side, const QString &text)
{
    const Qt::LayoutDirection page = p.layoutDirection();
    p.setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(rect, side | Qt::AlignAbsolute, text);
    p.setLayoutDirection(page);
}

// The part of the given width at the reading start of the rectangle.
QRectF startPart(const QRectF &rect, qreal width, bool rtl)
{
    return QRectF(rtl ? rect.right() - width : rect.left(), rect.top(), width, rect.height());
}

} // namespace

// --- Ticker -----------------------------------------------------------------------------------

ProgressTicker &ProgressTicker::instance()
{
    static ProgressTicker ticker;
    return ticker;
}

ProgressTicker::ProgressTicker() : m_timer(new QTimer(this))
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ProgressTicker::tick);
}

void ProgressTicker::subscribe(QObject *listener, std::function<void()> onTick)
{
    ++m_listeners;
    connect(this, &ProgressTicker::tick, listener, [onTick = std::move(onTick)] { onTick(); });
    connect(listener, &QObject::destroyed, this, [this] {
        --m_listeners;
        recount();
    });
    recount();
}

void ProgressTicker::recount()
{
    if (m_listeners > 0 && !m_timer->isActive()) {
        m_timer->start();
    } else if (m_listeners <= 0) {
        m_timer->stop();
    }
}

// --- Timed bar --------------------------------------------------------------------------------

TimedProgressBar::TimedProgressBar(Style style, std::function<Values()> read, QWidget *parent)
    : QWidget(parent), m_style(style), m_read(std::move(read))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
    if (style != Style::preparing) {
        ProgressTicker::instance().subscribe(this, [this] {
            if (isVisible()) refresh();
        });
    }
}

void TimedProgressBar::refresh()
{
    const Values values = m_read ? m_read() : Values();
    if (values.completed == m_values.completed && values.total == m_values.total && values.label == m_values.label
        && values.secondsLeft == m_values.secondsLeft) {
        return;
    }
    const QSize before = sizeHint();
    m_values = values;
    if (sizeHint() != before) {
        updateGeometry();
    }
    update();
}

QSize TimedProgressBar::sizeHint() const
{
    if (m_style == Style::compact) {
        return QSize(200, 34);
    }
    const bool timeLine = !refresh_estimate::formatDuration(m_values.secondsLeft).isEmpty();
    return QSize(180, timeLine ? 56 : 44);
}

void TimedProgressBar::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box = QRectF(rect()).adjusted(10, 3, -10, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceVariant);
    p.drawRoundedRect(box, 10, 10);
    const QRectF inner = box.adjusted(10, 7, -10, -7);
    const double progress = m_values.total < 1 ? 0.0 : std::clamp(double(m_values.completed) / m_values.total, 0.0, 1.0);
    const QString counts = QString::number(m_values.completed) + QStringLiteral(" / ") + QString::number(m_values.total);
    const QString timeLeft = refresh_estimate::formatDuration(m_values.secondsLeft);
    QFont font = this->font();
    font.setPixelSize(12);
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    const int countsWidth = QFontMetrics(bold).horizontalAdvance(counts);
    const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const Qt::Alignment end = Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    qreal barTop = 0;
    qreal barHeight = 3;
    if (m_style == Style::compact) {
        const int timeWidth = timeLeft.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(timeLeft) + 8;
        p.setFont(font);
        p.setPen(c.textPrimary);
        const QRectF line(inner.left(), inner.top(), inner.width(), 14);
        const qreal labelWidth = inner.width() - countsWidth - 12 - timeWidth;
        drawLine(p, startPart(line, labelWidth, rtl), start, elided(m_values.label, font, labelWidth));
        p.setFont(bold);
        drawLine(p, startPart(line, inner.width() - timeWidth, rtl), end, counts);
        if (!timeLeft.isEmpty()) {
            p.setFont(font);
            p.setPen(c.textSecondary);
            drawLine(p, line, end, timeLeft);
        }
        barTop = inner.top() + 14 + 4;
        barHeight = 4;
    } else {
        p.setFont(font);
        p.setPen(c.textPrimary);
        const QRectF line(inner.left(), inner.top(), inner.width(), 16);
        const qreal labelWidth = inner.width() - countsWidth - 6;
        drawLine(p, startPart(line, labelWidth, rtl), start, elided(m_values.label, font, labelWidth));
        p.setFont(bold);
        drawLine(p, line, end, counts);
        barTop = inner.top() + 16 + 4;
    }
    const QRectF track(inner.left(), barTop, inner.width(), barHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(c.border);
    p.drawRoundedRect(track, barHeight / 2, barHeight / 2);
    if (progress > 0) {
        QRectF fill = track;
        fill.setWidth(track.width() * progress);
        if (rtl) fill.moveRight(track.right());
        p.setBrush(c.accent);
        p.drawRoundedRect(fill, barHeight / 2, barHeight / 2);
    }
    if (m_style != Style::compact && !timeLeft.isEmpty()) {
        QFont small = font;
        small.setPixelSize(10);
        p.setFont(small);
        p.setPen(c.textSecondary);
        drawLine(p, QRectF(inner.left(), barTop + barHeight + 3, inner.width(), 12), start, timeLeft);
    }
}

// --- Worker card ------------------------------------------------------------------------------

void paintWorkerSlot(QPainter &p, const QRectF &rect, const WorkerState &state, std::int64_t now)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.border, 0.5));
    p.setBrush(c.cardBackground);
    p.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    const bool rtl = p.layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const Qt::Alignment end = Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    const QRectF inner = rect.adjusted(10, 6, -10, -6);
    QColor dot = state.phase == WorkerPhase::fetching ? c.accent : state.phase == WorkerPhase::waiting ? c.orange : c.textTertiary;
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    const qreal dotX = rtl ? inner.right() - 7 : inner.left();
    p.drawEllipse(QRectF(dotX, inner.top() + 4, 7, 7));
    QFont font = p.font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(c.textPrimary);
    const QString country = state.country.isEmpty() ? QString() : countryShortName(state.country);
    const int countryWidth = QFontMetrics(font).horizontalAdvance(country) + 4;
    const QString keyword = state.keyword.isEmpty() ? translate(QStringLiteral("worker_starting")) : state.keyword;
    const QRectF first(inner.left() + (rtl ? 0 : 13), inner.top(), inner.width() - 13, 15);
    drawLine(p, startPart(first, first.width() - countryWidth, rtl), start, elided(keyword, font, first.width() - countryWidth));
    font.setWeight(QFont::Normal);
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(c.textSecondary);
    drawLine(p, first, end, country);
    QString phase;
    const std::int64_t elapsed = (now - state.since.microsSinceEpoch()) / 1'000'000;
    switch (state.phase) {
    case WorkerPhase::fetching:
        phase = translate(QStringLiteral("worker_fetching"));
        break;
    case WorkerPhase::waiting:
        phase = translate(QStringLiteral("worker_waiting"))
                    .replace(QStringLiteral("{n}"), QString::number(std::clamp<std::int64_t>(state.seconds - elapsed, 0, std::max(0, state.seconds))));
        break;
    case WorkerPhase::paused:
        phase = translate(QStringLiteral("worker_paused"));
        break;
    }
    if (!state.apps.isEmpty()) {
        phase += QStringLiteral(" \u00B7 ") + state.apps.first().appName;
        if (state.apps.size() > 1) {
            phase += QStringLiteral(" +") + QString::number(state.apps.size() - 1);
        }
    }
    drawLine(p, QRectF(first.left(), inner.top() + 17, first.width(), 14), start, elided(phase, font, first.width()));
    p.restore();
}

WorkerSlotCard::WorkerSlotCard(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(easeOut());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toDouble();
        updateGeometry();
        update();
    });
    ProgressTicker::instance().subscribe(this, [this] {
        if (m_state && m_state->phase == WorkerPhase::waiting && isVisible()) update();
    });
    setFixedHeight(0);
}

namespace {

// Whether two slots show the same worker in the same phase (a card repaints only on a change).
bool sameSlot(const std::optional<WorkerState> &a, const std::optional<WorkerState> &b)
{
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->keyword != b->keyword || a->country != b->country || a->phase != b->phase || !(a->since == b->since)
        || a->seconds != b->seconds || a->apps.size() != b->apps.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a->apps.size(); ++i) {
        const WorkerAppInfo &x = a->apps[i];
        const WorkerAppInfo &y = b->apps[i];
        if (x.appName != y.appName || x.iconUrl != y.iconUrl || x.lastCheckedAt.has_value() != y.lastCheckedAt.has_value()
            || (x.lastCheckedAt && !(*x.lastCheckedAt == *y.lastCheckedAt))) {
            return false;
        }
    }
    return true;
}

} // namespace

void WorkerSlotCard::setState(const std::optional<WorkerState> &state)
{
    if (sameSlot(m_state, state)) {
        return;
    }
    const bool had = m_state.has_value();
    m_state = state;
    auto run = [this](QAbstractAnimation::Direction direction) {
        const int duration = ProgressAnimations::duration(500);
        if (duration <= 0) {
            m_animation.stop();
            m_value = direction == QAbstractAnimation::Forward ? 1.0 : 0.0;
        } else {
            m_animation.setDuration(duration);
            m_animation.setDirection(direction);
            if (m_animation.state() != QAbstractAnimation::Running) {
                m_animation.setCurrentTime(direction == QAbstractAnimation::Forward ? int(m_value * duration)
                                                                                     : int(m_value * duration));
                m_animation.start();
            }
        }
        setFixedHeight(int(std::round(sizeHint().height())));
        updateGeometry();
        update();
    };
    if (state) {
        m_lastState = state;
        if (!(m_animation.state() == QAbstractAnimation::Running && m_animation.direction() == QAbstractAnimation::Forward)
            && m_value < 1.0) {
            run(QAbstractAnimation::Forward);
        }
    } else if (had) {
        run(QAbstractAnimation::Backward);
    }
    update();
}

QSize WorkerSlotCard::sizeHint() const
{
    return QSize(180, int(std::round(50 * m_value)));
}

void WorkerSlotCard::paintEvent(QPaintEvent *)
{
    if (m_value <= 0 || !m_lastState) {
        return;
    }
    if (height() != int(std::round(50 * m_value))) {
        const_cast<WorkerSlotCard *>(this)->setFixedHeight(int(std::round(50 * m_value)));
    }
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setOpacity(m_value);
    p.setClipRect(rect());
    paintWorkerSlot(p, QRectF(10, 3, width() - 20, 44), *m_lastState, nowMicros());
}

// --- Generic panel ----------------------------------------------------------------------------

RefreshPanel::RefreshPanel(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_bar = new TimedProgressBar(TimedProgressBar::Style::compact, [this] {
        TimedProgressBar::Values v;
        v.completed = m_completed;
        v.total = m_total;
        v.label = m_label;
        v.secondsLeft = refresh_estimate::genericSecondsLeft(m_completed, m_total, m_workers, 5, 2, 2, nowMicros());
        return v;
    });
    column->addWidget(m_bar);
}

void RefreshPanel::setValues(int completed, int total, const refresh_estimate::Workers &workers, const QString &label)
{
    m_completed = completed;
    m_total = total;
    m_workers = workers;
    m_label = label;
    m_bar->refresh();
}

// --- Panel ------------------------------------------------------------------------------------

WorkerPanel::WorkerPanel(MainBloc *bloc, QWidget *parent) : QWidget(parent), m_bloc(bloc)
{
    setObjectName(QStringLiteral("WorkerPanel"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_handle = new ResizeHandle(this);
    row->addWidget(m_handle);
    m_box = new QWidget(this);
    row->addWidget(m_box);
    auto *boxLayout = new QVBoxLayout(m_box);
    // The card sits in the hole the margin painter leaves: 20 from the top, the bottom and the
    // window's outer edge (set by direction in applyValue()).
    m_boxLayout = boxLayout;
    m_card = new QWidget(m_box);
    m_card->setObjectName(QStringLiteral("WorkerPanelCard"));
    boxLayout->addWidget(m_card);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(2, 12, 2, 8);
    cardLayout->setSpacing(0);
    auto *scroll = new QScrollArea(m_card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    cardLayout->addWidget(scroll);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll->setWidget(content);

    m_manualSection = new QWidget(content);
    auto *manual = new QVBoxLayout(m_manualSection);
    manual->setContentsMargins(0, 0, 0, 6);
    manual->setSpacing(0);
    m_manualTitle = sectionTitle(m_manualSection);
    manual->addWidget(m_manualTitle);
    m_manualBar = new TimedProgressBar(TimedProgressBar::Style::refresh,
                                       [] { return refreshBarValues(ManualRefreshService::instance()); }, m_manualSection);
    manual->addWidget(m_manualBar);
    m_manualCards = new QVBoxLayout;
    m_manualCards->setSpacing(0);
    manual->addLayout(m_manualCards);
    column->addWidget(m_manualSection);

    m_autoSection = new QWidget(content);
    auto *automatic = new QVBoxLayout(m_autoSection);
    automatic->setContentsMargins(0, 0, 0, 6);
    automatic->setSpacing(0);
    m_autoTitle = sectionTitle(m_autoSection);
    automatic->addWidget(m_autoTitle);
    m_preparingBar = new TimedProgressBar(TimedProgressBar::Style::preparing, [] {
        const AutoRefreshService &s = AutoRefreshService::instance();
        TimedProgressBar::Values v;
        v.completed = s.loadPage;
        v.total = s.loadPageCount;
        v.label = translate(QStringLiteral("progress_preparing"));
        return v;
    }, m_autoSection);
    automatic->addWidget(m_preparingBar);
    m_autoBar = new TimedProgressBar(TimedProgressBar::Style::refresh,
                                     [] { return refreshBarValues(AutoRefreshService::instance()); }, m_autoSection);
    automatic->addWidget(m_autoBar);
    m_autoCards = new QVBoxLayout;
    m_autoCards->setSpacing(0);
    automatic->addLayout(m_autoCards);
    column->addWidget(m_autoSection);
    column->addStretch();

    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(easeInOut());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyValue(v.toDouble()); });

    connect(m_handle, &ResizeHandle::dragged, this, [this](int dx) {
        if (!m_bloc) return;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        m_bloc->add(ResizeWorkerPanelMainEvent{m_bloc->workerPanelWidth + (rtl ? dx : -dx)});
    });
    connect(&AutoRefreshService::instance(), &AutoRefreshService::changes, this, &WorkerPanel::onChanges);
    connect(&ManualRefreshService::instance(), &ManualRefreshService::changes, this, &WorkerPanel::onChanges);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, [this] { rebuildContent(); update(); });

    // A panel made while a refresh runs is shown at once, without sliding in.
    m_shown = AutoRefreshService::instance().isRunning || ManualRefreshService::instance().isRunning;
    applyValue(m_shown ? 1.0 : 0.0);
    rebuildContent();
}

WorkerPanel::~WorkerPanel() = default;

int WorkerPanel::panelWidth() const
{
    return int(m_bloc ? m_bloc->workerPanelWidth : 210.0);
}

QSize WorkerPanel::sizeHint() const
{
    return QSize(int(std::round((panelWidth() + 6) * m_value)), 400);
}

void WorkerPanel::applyValue(double value)
{
    m_value = value;
    if (value <= 0.0) {
        setFixedWidth(0);
        hide();
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_boxLayout->setContentsMargins(rtl ? 20 : 0, 20, rtl ? 0 : 20, 20);
    m_box->setFixedWidth(panelWidth());
    setFixedWidth(int(std::round((panelWidth() + 6) * value)));
    show();
    update();
}

void WorkerPanel::onChanges()
{
    const bool running = AutoRefreshService::instance().isRunning || ManualRefreshService::instance().isRunning;
    const int duration = ProgressAnimations::duration(600);
    if (running != m_shown) {
        m_shown = running;
        if (duration <= 0) {
            m_animation.stop();
            applyValue(running ? 1.0 : 0.0);
        } else {
            m_animation.setDuration(duration);
            m_animation.setDirection(running ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
            if (m_animation.state() != QAbstractAnimation::Running) {
                m_animation.setCurrentTime(int(m_value * duration));
                m_animation.start();
            }
        }
    }
    if (m_value > 0 || running) {
        m_box->setFixedWidth(panelWidth());
        if (m_animation.state() != QAbstractAnimation::Running && m_value > 0) {
            setFixedWidth(int(std::round((panelWidth() + 6) * m_value)));
        }
        rebuildContent();
    }
}

void WorkerPanel::rebuildContent()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const QString titleStyle = QStringLiteral("color: %1; padding: 6px 12px 2px 12px;").arg(c.textTertiary.name());
    const ManualRefreshService &manual = ManualRefreshService::instance();
    const AutoRefreshService &automatic = AutoRefreshService::instance();

    auto syncSlots = [this](QList<WorkerSlotCard *> &cards, QVBoxLayout *layout, const refresh_estimate::Workers &workers,
                            QWidget *owner) {
        while (cards.size() < workers.size()) {
            auto *card = new WorkerSlotCard(owner);
            layout->addWidget(card);
            cards.append(card);
        }
        for (qsizetype i = 0; i < cards.size(); ++i) {
            cards[i]->setState(i < workers.size() ? workers[i] : std::nullopt);
        }
    };

    if (titleStyle != m_titleStyle) {
        // A style sheet set again re-polishes the label: only when the theme changed it.
        m_titleStyle = titleStyle;
        m_manualTitle->setStyleSheet(titleStyle);
        m_autoTitle->setStyleSheet(titleStyle);
    }
    m_manualSection->setVisible(manual.isRunning);
    if (manual.isRunning) {
        m_manualTitle->setText(manual.applicationName.value_or(QString()));
        m_manualBar->refresh();
        syncSlots(m_manualSlots, m_manualCards, manual.workers, m_manualSection);
    }
    m_autoSection->setVisible(automatic.isRunning);
    if (automatic.isRunning) {
        m_autoTitle->setText(translate(automatic.forceAll ? QStringLiteral("sidebar_refresh_all")
                                                          : QStringLiteral("sidebar_daily_update")));
        m_preparingBar->setVisible(automatic.isPreparing);
        m_autoBar->setVisible(!automatic.isPreparing);
        m_preparingBar->refresh();
        m_autoBar->refresh();
        if (automatic.isPreparing) {
            for (WorkerSlotCard *card : m_autoSlots) card->setVisible(false);
        } else {
            for (WorkerSlotCard *card : m_autoSlots) card->setVisible(true);
            syncSlots(m_autoSlots, m_autoCards, automatic.workers, m_autoSection);
        }
    }
}

namespace {

// The glow reaches this far out of the card, and so out of the box on its inner edge.
constexpr int kBleed = 8;
// Everything that differs along the frame's edges (the card's and the margin's rounded corners,
// the glow around them, their antialiasing) lies within this distance of the card's corners.
constexpr int kCornerReach = 24;

// Where a frame of `whole` device pixels is cut into its start, its one-pixel middle and its end.
struct Cut {
    int start; // the start part's length, so also where the middle is
    int whole;
    int endLength() const { return whole - start - 1; }
};

} // namespace

void paintWorkerPanelFrame(QPainter &f, const QSize &box, const QRectF &card, bool rtl)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    f.setRenderHint(QPainter::Antialiasing);
    SidebarMarginPainter{20, 20, 20, c.background, !rtl}.paint(f, box);
    QColor glow = c.accent;
    for (int i = 3; i >= 1; --i) {
        glow.setAlpha(18 * (4 - i));
        f.setPen(QPen(glow, 2 + 2 * i));
        f.setBrush(Qt::NoBrush);
        f.drawRoundedRect(card.adjusted(1, 1, -1, -1), 10, 10);
    }
    f.setPen(QPen(c.accent, 2));
    f.setBrush(c.cardBackground);
    f.drawRoundedRect(card.adjusted(1, 1, -1, -1), 10, 10);
}

void WorkerPanel::paintEvent(QPaintEvent *)
{
    if (m_value <= 0) {
        return;
    }
    const CustomThemes &c = CurrentTheme::instance().colors();
    const QRect box = m_box->geometry();
    const QRect card = m_card->geometry(); // within the box
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal ratio = devicePixelRatioF();
    const QMargins insets(card.left(), card.top(), box.width() - card.x() - card.width(),
                          box.height() - card.y() - card.height());
    // The frame is drawn once per theme and per margins of the card, for a box just large enough
    // for the card's corners; every other size repeats its middle row and column, so neither the
    // panel's width changing on every step of a slide nor the window's height draws it again.
    // A box smaller than that along one side has its own frame along that side.
    const int tileSide = 2 * kCornerReach + 1;
    const bool narrow = box.width() < insets.left() + tileSide + insets.right();
    const bool low = box.height() < insets.top() + tileSide + insets.bottom();
    const QSize frameBox(narrow ? box.width() : insets.left() + tileSide + insets.right(),
                         low ? box.height() : insets.top() + tileSide + insets.bottom());
    const auto device = [ratio](int logical) { return int(std::lround(logical * ratio)); };
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                            .arg(QStringLiteral("%1x%2").arg(frameBox.width()).arg(frameBox.height()))
                            .arg(QStringLiteral("%1,%2,%3,%4")
                                     .arg(insets.left()).arg(insets.top()).arg(insets.right()).arg(insets.bottom()))
                            .arg(c.background.rgba())
                            .arg(c.accent.rgba())
                            .arg(c.cardBackground.rgba())
                            .arg(rtl ? 1 : 0)
                            .arg(ratio);
    const int frameWidth = device(frameBox.width() + 2 * kBleed);
    const int frameHeight = device(frameBox.height() + 2 * kBleed);
    const Cut columns{narrow ? frameWidth - 1 : device(kBleed + insets.left() + kCornerReach), frameWidth};
    const Cut rows{low ? frameHeight - 1 : device(kBleed + insets.top() + kCornerReach), frameHeight};
    if (key != m_boxFrameKey || m_boxFrame[0].isNull()) {
        m_boxFrameKey = key;
        QImage frame(columns.whole, rows.whole, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        {
            QPainter f(&frame);
            f.scale(ratio, ratio);
            f.translate(kBleed, kBleed);
            paintWorkerPanelFrame(f, frameBox, QRectF(QPointF(insets.left(), insets.top()), QSizeF(frameBox.shrunkBy(insets))), rtl);
        }
        const int xs[] = {0, columns.start, columns.start + 1};
        const int widths[] = {columns.start, 1, columns.endLength()};
        const int ys[] = {0, rows.start, rows.start + 1};
        const int heights[] = {rows.start, 1, rows.endLength()};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                m_boxFrame[row * 3 + column] = QPixmap::fromImage(frame.copy(xs[column], ys[row], widths[column], heights[row]));
            }
        }
        m_boxFrameMiddle = frame.pixelColor(columns.start, rows.start);
    }

    QPainter p(this);
    p.setOpacity(m_value);
    // The handle's strip shows the window background, over the glow that reaches into it.
    const QRect handle = m_handle->geometry();
    p.setClipRegion(QRegion(rect()).subtracted(handle));
    {
        // The pieces are laid in device pixels: the start parts at the start, the end parts at
        // the end, the middle stretched between them. The nine parts do not overlap, so the
        // panel's opacity applies to each alone as to the whole.
        p.save();
        p.scale(1 / ratio, 1 / ratio);
        const QPoint origin(device(box.x() - kBleed), device(box.y() - kBleed));
        const Cut target{columns.start, device(box.width() + 2 * kBleed)};
        const Cut targetRows{rows.start, device(box.height() + 2 * kBleed)};
        const int xs[] = {0, target.start, target.whole - columns.endLength()};
        const int widths[] = {target.start, target.whole - target.start - columns.endLength(), columns.endLength()};
        const int ys[] = {0, targetRows.start, targetRows.whole - rows.endLength()};
        const int heights[] = {targetRows.start, targetRows.whole - targetRows.start - rows.endLength(), rows.endLength()};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QPixmap &piece = m_boxFrame[row * 3 + column];
                const QRect place(origin.x() + xs[column], origin.y() + ys[row], widths[column], heights[row]);
                if (piece.isNull() || place.isEmpty()) continue;
                if (row == 1 && column == 1) {
                    // The card's inside is one colour: filled, not tiled pixel by pixel.
                    p.fillRect(place, m_boxFrameMiddle);
                } else {
                    // An edge is one row or column stretched along the box: nearest-pixel
                    // scaling repeats it exactly.
                    p.drawPixmap(place, piece, piece.rect());
                }
            }
        }
        p.restore();
    }
    p.setClipping(false);
    p.fillRect(handle, c.background);
}
