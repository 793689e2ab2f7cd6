#include "resources/widgets/progress/worker_panel.h"
#include "resources/widgets/shared/motion.h"

#include "utils/outside_text.h"

#include "resources/widgets/pieces/frame_ticker.h"
#include "resources/widgets/pieces/worker_card.h"
#include "resources/widgets/progress/refresh_progress.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "routes/main/main_bloc.h"
#include "routes/main/sidebar/sidebar_pieces.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "utils/time_source.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QShowEvent>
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

// The figures of one of the two refreshes for its bar: its count and the time left at the
// stored pace.
TimedProgressBar::Values runValues(const RefreshProgress &progress, const RefreshProgress::Run &run)
{
    TimedProgressBar::Values v;
    v.completed = run.completed;
    v.total = run.total;
    v.label = translate(QStringLiteral("progress_refreshing_keywords"));
    v.secondsLeft = progress.secondsLeft(run, nowMicros());
    // Checks that could not be made, and workers waiting on a store that does not answer, are
    // told while the run goes on.
    if (run.storeUnreachable()) v.alerts << translate(QStringLiteral("progress_stores_unreachable"));
    if (run.failed > 0) {
        v.alerts << translate(QStringLiteral("progress_not_checked")).replace(QStringLiteral("{n}"), QString::number(run.failed));
    }
    return v;
}

// A section's title: small bold grey text, cut with an ellipsis (the whole text as tooltip).
EllipsisText *sectionTitle(QWidget *parent, QVBoxLayout *into)
{
    auto *title = new EllipsisText(QString(), parent);
    QFont font = title->font();
    font.setPixelSize(11);
    font.setBold(true);
    title->setFont(font);
    auto *box = new QHBoxLayout;
    box->setContentsMargins(12, 6, 12, 2);
    box->addWidget(title);
    into->addLayout(box);
    return title;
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

QFont pixelFont(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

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

// The refresh-style bar: box margins, inner padding, the first line, the gaps and the bar.
constexpr int kBoxMarginH = 10;
constexpr int kBoxMarginV = 3;
constexpr int kInnerH = 10;
constexpr int kInnerV = 7;
constexpr int kLine = 16;
constexpr int kTimeLine = 11;
// The generic bar lines up with the worker cards' row below it (16 from the sides).
constexpr int kCompactMarginH = 16;
constexpr int kCompactRow = 16;

} // namespace

// --- Timed bar --------------------------------------------------------------------------------

TimedProgressBar::TimedProgressBar(Style style, std::function<Values()> read, QWidget *parent)
    : QWidget(parent), m_style(style), m_read(std::move(read))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
    if (style != Style::preparing) {
        connect(&FrameTicker::instance(), &FrameTicker::secondTicked, this, [this] {
            if (isVisible()) refresh();
        });
    }
}

TimedProgressBar::~TimedProgressBar()
{
    FrameTicker::instance().unsubscribeSeconds(this);
}

void TimedProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_style != Style::preparing) {
        FrameTicker::instance().subscribeSeconds(this);
        refresh();
    }
}

void TimedProgressBar::hideEvent(QHideEvent *event)
{
    FrameTicker::instance().unsubscribeSeconds(this);
    QWidget::hideEvent(event);
}

void TimedProgressBar::refresh()
{
    const Values values = m_read ? m_read() : Values();
    if (values.completed == m_values.completed && values.total == m_values.total && values.label == m_values.label
        && values.secondsLeft == m_values.secondsLeft && values.alerts == m_values.alerts) {
        return;
    }
    const QSize before = sizeHint();
    m_values = values;
    if (sizeHint() != before) {
        updateGeometry();
    }
    update();
}

void TimedProgressBar::setCutToolTip(const QString &shownLabel)
{
    // A label cut short shows whole in its tooltip.
    const QString tip = shownLabel == m_values.label ? QString() : outside_text::forToolTip(m_values.label);
    if (toolTip() != tip) {
        setToolTip(tip);
    }
}

QSize TimedProgressBar::sizeHint() const
{
    if (m_style == Style::compact) {
        return QSize(200, kInnerV + kCompactRow + 8 + 4 + kInnerV + 8);
    }
    const bool timeLine = m_style == Style::refresh && !refresh_estimate::formatDuration(m_values.secondsLeft).isEmpty();
    const int alertLines = m_style == Style::refresh ? int(m_values.alerts.size()) : 0;
    const int base = 2 * kBoxMarginV + 2 * kInnerV + kLine + 4 + 3;
    return QSize(180, base + (timeLine ? 3 + kTimeLine : 0) + alertLines * (3 + kTimeLine));
}

void TimedProgressBar::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool compact = m_style == Style::compact;
    const QRectF box = compact ? QRectF(rect()).adjusted(kCompactMarginH, 0, -kCompactMarginH, -8)
                               : QRectF(rect()).adjusted(kBoxMarginH, kBoxMarginV, -kBoxMarginH, -kBoxMarginV);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceVariant);
    p.drawRoundedRect(box, 10, 10);
    const QRectF inner = box.adjusted(kInnerH, kInnerV, -kInnerH, -kInnerV);
    const double progress = m_values.total < 1 ? 0.0 : std::clamp(double(m_values.completed) / m_values.total, 0.0, 1.0);
    const QString counts = QString::number(m_values.completed) + QStringLiteral(" / ") + QString::number(m_values.total);
    const QString timeLeft = m_style == Style::preparing ? QString() : refresh_estimate::formatDuration(m_values.secondsLeft);
    const QFont font = pixelFont(this->font(), 12);
    const QFont bold = pixelFont(this->font(), 12, QFont::DemiBold);
    const int countsWidth = QFontMetrics(bold).horizontalAdvance(counts);
    const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const Qt::Alignment end = Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    qreal barTop = 0;
    qreal barHeight = 3;
    if (compact) {
        // The label, 12 after it the count, 8 after that the time left; 8 below, a 4 px bar.
        const int timeWidth = timeLeft.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(timeLeft) + 8;
        const QRectF line(inner.left(), inner.top(), inner.width(), kCompactRow);
        const qreal labelWidth = std::max<qreal>(0, inner.width() - countsWidth - 12 - timeWidth);
        const QString label = elided(m_values.label, font, labelWidth);
        setCutToolTip(label);
        const qreal shownLabel = QFontMetrics(font).horizontalAdvance(label);
        p.setFont(font);
        p.setPen(c.textPrimary);
        drawLine(p, startPart(line, labelWidth, rtl), start, label);
        const QRectF after = startPart(line, shownLabel + 12 + countsWidth + timeWidth, rtl);
        p.setFont(bold);
        drawLine(p, startPart(after, shownLabel + 12 + countsWidth, rtl), end, counts);
        if (!timeLeft.isEmpty()) {
            p.setFont(font);
            p.setPen(c.textSecondary);
            drawLine(p, after, end, timeLeft);
        }
        barTop = inner.top() + kCompactRow + 8;
        barHeight = 4;
    } else {
        p.setFont(font);
        p.setPen(c.textPrimary);
        const QRectF line(inner.left(), inner.top(), inner.width(), kLine);
        const qreal labelWidth = inner.width() - countsWidth - 6;
        const QString label = elided(m_values.label, font, labelWidth);
        setCutToolTip(label);
        drawLine(p, startPart(line, labelWidth, rtl), start, label);
        p.setFont(bold);
        drawLine(p, line, end, counts);
        barTop = inner.top() + kLine + 4;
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
    qreal lineTop = barTop + barHeight + 3;
    if (!compact && !timeLeft.isEmpty()) {
        p.setFont(pixelFont(this->font(), 9));
        p.setPen(c.textSecondary);
        drawLine(p, QRectF(inner.left(), lineTop, inner.width(), kTimeLine), start, timeLeft);
        lineTop += kTimeLine + 3;
    }
    if (m_style == Style::refresh) {
        const QFont small = pixelFont(this->font(), 9, QFont::DemiBold);
        p.setFont(small);
        p.setPen(c.red);
        for (const QString &alert : m_values.alerts) {
            drawLine(p, QRectF(inner.left(), lineTop, inner.width(), kTimeLine), start, elided(alert, small, inner.width()));
            lineTop += kTimeLine + 3;
        }
    }
}

// --- Growing and fading box -------------------------------------------------------------------

AnimatedFadeSize::AnimatedFadeSize(QWidget *child, Start start, QWidget *parent)
    : QWidget(parent), m_child(child), m_start(start)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    child->setParent(this);
    child->installEventFilter(this);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(easeOut());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setValue(v.toDouble()); });
    // A bar's box stands open until it is shown (then it grows in); a slot starts closed.
    setValue(start == Start::onShow ? 1.0 : 0.0);
}

int AnimatedFadeSize::childHeight() const
{
    return std::max(0, m_child->sizeHint().height());
}

QSize AnimatedFadeSize::sizeHint() const
{
    return QSize(m_child->sizeHint().width(), int(std::round(childHeight() * m_value)));
}

QSize AnimatedFadeSize::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

bool AnimatedFadeSize::runsForward() const
{
    return m_animation.state() == QAbstractAnimation::Running && m_animation.direction() == QAbstractAnimation::Forward;
}

void AnimatedFadeSize::run(QAbstractAnimation::Direction direction)
{
    const int duration = Motion::ms(500);
    const double target = direction == QAbstractAnimation::Forward ? 1.0 : 0.0;
    if (duration <= 0) {
        m_animation.stop();
        setValue(target);
        return;
    }
    m_animation.setDuration(duration);
    if (m_animation.state() == QAbstractAnimation::Running) {
        if (m_animation.direction() != direction) {
            m_animation.setDirection(direction);
        }
        return;
    }
    if (m_value == target) {
        return;
    }
    m_animation.setDirection(direction);
    // From where the box stands: a slot refilled while it shrinks grows back from there.
    m_animation.start();
    m_animation.setCurrentTime(int(std::round(m_animation.duration() * m_value)));
}

void AnimatedFadeSize::setValue(double value)
{
    m_value = std::clamp(value, 0.0, 1.0);
    // The fade is an effect on the child only while it runs: an open box draws its child plainly.
    if (m_value > 0 && m_value < 1) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_child->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_child);
            m_child->setGraphicsEffect(effect);
        }
        effect->setOpacity(m_value);
    } else if (m_child->graphicsEffect()) {
        m_child->setGraphicsEffect(nullptr);
    }
    m_child->setVisible(m_value > 0);
    updateGeometry();
    placeChild();
}

void AnimatedFadeSize::placeChild()
{
    // The child keeps its own height, grown from the top and cut at the box's height.
    m_child->setGeometry(0, 0, width(), childHeight());
}

bool AnimatedFadeSize::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        placeChild();
        updateGeometry();
    }
    return QWidget::event(event);
}

bool AnimatedFadeSize::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_child && event->type() == QEvent::LayoutRequest) {
        placeChild();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void AnimatedFadeSize::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_start == Start::onShow && !event->spontaneous()) {
        // Grows in once each time it appears; never plays backwards.
        m_animation.stop();
        setValue(0.0);
        run(QAbstractAnimation::Forward);
    }
}

void AnimatedFadeSize::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

// --- Worker slot ------------------------------------------------------------------------------

namespace {

QWidget *paddedCard(WorkerCard *card)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 3, 10, 3);
    layout->setSpacing(0);
    layout->addWidget(card);
    return box;
}

} // namespace

AnimatedWorkerCard::AnimatedWorkerCard(QWidget *parent)
    : AnimatedFadeSize(paddedCard(new WorkerCard()), Start::closed, parent)
{
    m_card = child()->findChild<WorkerCard *>();
}

void AnimatedWorkerCard::setState(const std::optional<WorkerState> &state)
{
    if (sameSlot(m_state, state)) {
        return;
    }
    const bool had = m_state.has_value();
    m_state = state;
    if (state) {
        m_lastState = state;
        m_card->setState(state);
        if (!runsForward() && value() < 1.0) {
            run(QAbstractAnimation::Forward);
        }
    } else if (had) {
        // The worker finished: the card shrinks and fades out still showing its last worker.
        run(QAbstractAnimation::Backward);
    }
}

// --- Generic panel ----------------------------------------------------------------------------

RefreshPanel::RefreshPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RefreshPanel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new TimedProgressBar(TimedProgressBar::Style::compact, [this] {
        TimedProgressBar::Values v;
        v.completed = m_completed;
        v.total = m_total;
        v.label = m_label;
        v.secondsLeft = refresh_estimate::genericSecondsLeft(m_completed, m_total, m_workers, 5, 2, 2, nowMicros());
        return v;
    });
    column->addWidget(m_bar);
    m_status = new WorkerStatusBar();
    column->addWidget(m_status);
}

void RefreshPanel::setValues(int completed, int total, const refresh_estimate::Workers &workers, const QString &label)
{
    m_completed = completed;
    m_total = total;
    m_workers = workers;
    m_label = label;
    m_bar->refresh();
    m_status->setWorkers(workers);
}

// --- Panel ------------------------------------------------------------------------------------

WorkerPanel::WorkerPanel(MainBloc *bloc, QWidget *parent)
    : QWidget(parent), m_bloc(bloc),
      m_progress(bloc ? bloc->refreshProgress() : new RefreshProgressModel(this))
{
    setObjectName(QStringLiteral("WorkerPanel"));
    worker_card::findCountryTextFallback();
    // The handle and the box are placed by hand (placeBox()): while the panel slides, the box
    // keeps its width and stays aligned to the panel's right edge.
    m_handle = new ResizeHandle(this);
    m_box = new QWidget(this);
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

    auto progress = [this] { return m_progress->current(); };

    m_manualSection = new QWidget(content);
    auto *manual = new QVBoxLayout(m_manualSection);
    manual->setContentsMargins(0, 0, 0, 6);
    manual->setSpacing(0);
    m_manualTitle = sectionTitle(m_manualSection, manual);
    m_manualTitle->setObjectName(QStringLiteral("WorkerPanelManualTitle"));
    m_manualBar = new TimedProgressBar(TimedProgressBar::Style::refresh, [progress] {
        const RefreshProgress now = progress();
        return runValues(now, now.manual);
    });
    manual->addWidget(new AnimatedFadeSize(m_manualBar, AnimatedFadeSize::Start::onShow, m_manualSection));
    m_manualCards = new QVBoxLayout;
    m_manualCards->setSpacing(0);
    manual->addLayout(m_manualCards);
    column->addWidget(m_manualSection);

    m_autoSection = new QWidget(content);
    auto *automatic = new QVBoxLayout(m_autoSection);
    automatic->setContentsMargins(0, 0, 0, 6);
    automatic->setSpacing(0);
    m_autoTitle = sectionTitle(m_autoSection, automatic);
    m_autoTitle->setObjectName(QStringLiteral("WorkerPanelAutoTitle"));
    m_preparingBar = new TimedProgressBar(TimedProgressBar::Style::preparing, [progress] {
        const RefreshProgress now = progress();
        TimedProgressBar::Values v;
        v.completed = now.loadedPages;
        v.total = now.totalPages;
        v.label = translate(QStringLiteral("progress_preparing"));
        return v;
    });
    m_preparingBox = new AnimatedFadeSize(m_preparingBar, AnimatedFadeSize::Start::onShow, m_autoSection);
    automatic->addWidget(m_preparingBox);
    m_autoBar = new TimedProgressBar(TimedProgressBar::Style::refresh, [progress] {
        const RefreshProgress now = progress();
        return runValues(now, now.automatic);
    });
    m_autoBox = new AnimatedFadeSize(m_autoBar, AnimatedFadeSize::Start::onShow, m_autoSection);
    automatic->addWidget(m_autoBox);
    m_autoCards = new QVBoxLayout;
    m_autoCards->setSpacing(0);
    automatic->addLayout(m_autoCards);
    column->addWidget(m_autoSection);
    column->addStretch();

    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(easeInOut());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyValue(v.toDouble()); });
    // Once the panel has slid in, while the run still prepares, a turn of its own readies the text
    // engine for the cards' country line (otherwise the first card's drawing pays for it).
    connect(&m_animation, &QAbstractAnimation::finished, this, [this] {
        if (m_shown) spawnDetached(worker_card::prepareCountryText(this));
    });

    connect(m_handle, &ResizeHandle::dragged, this, [this](int dx) {
        if (!m_bloc) return;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        m_bloc->add(ResizeWorkerPanelMainEvent{m_bloc->workerPanelWidth + (rtl ? dx : -dx)});
    });
    connect(m_progress, &RefreshProgressModel::changed, this, &WorkerPanel::onChanges);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, [this] {
        rebuildContent();
        update();
    });

    // A panel made while a refresh runs is shown at once, without sliding in.
    m_shown = m_progress->current().anyRunning();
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

void WorkerPanel::placeBox()
{
    // The whole panel (handle and box) keeps its width and its right edge; what the sliding
    // width leaves out is cut on the left.
    const int box = panelWidth();
    const int offset = width() - (box + 6);
    if (layoutDirection() == Qt::RightToLeft) {
        m_box->setGeometry(offset, 0, box, height());
        m_handle->setGeometry(offset + box, 0, 6, height());
    } else {
        m_handle->setGeometry(offset, 0, 6, height());
        m_box->setGeometry(offset + 6, 0, box, height());
    }
}

void WorkerPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBox();
}

void WorkerPanel::applyValue(double value)
{
    m_value = value;
    // The content fades with the frame while the panel slides; the effect is there only while
    // it slides, so a panel standing open draws its content plainly.
    if (value > 0.0 && value < 1.0) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_card);
            m_card->setGraphicsEffect(effect);
        }
        effect->setOpacity(value);
    } else if (m_card->graphicsEffect()) {
        m_card->setGraphicsEffect(nullptr);
    }
    if (value <= 0.0) {
        setFixedWidth(0);
        hide();
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_boxLayout->setContentsMargins(rtl ? 20 : 0, 20, rtl ? 0 : 20, 20);
    setFixedWidth(int(std::round((panelWidth() + 6) * value)));
    placeBox();
    show();
    update();
}

void WorkerPanel::onChanges()
{
    const bool running = m_progress->current().anyRunning();
    const int duration = Motion::ms(600);
    if (running != m_shown) {
        m_shown = running;
        if (duration <= 0) {
            m_animation.stop();
            applyValue(running ? 1.0 : 0.0);
        } else {
            m_animation.setDuration(duration);
            m_animation.setDirection(running ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
            if (m_animation.state() != QAbstractAnimation::Running) {
                m_animation.start();
                m_animation.setCurrentTime(int(m_value * duration));
            }
        }
    }
    if (m_value > 0 || running) {
        if (m_animation.state() != QAbstractAnimation::Running && m_value > 0) {
            setFixedWidth(int(std::round((panelWidth() + 6) * m_value)));
        }
        placeBox();
    }
    // Also once hidden: a stopped run's cards go now.
    rebuildContent();
}

void WorkerPanel::rebuildContent()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const RefreshProgress progress = m_progress->current();

    // The cards live while their run does: a stopped run's cards go, so the next run's cards grow
    // in from nothing rather than shrinking away from the last run's workers.
    auto clearSlots = [](QList<AnimatedWorkerCard *> &cards) {
        qDeleteAll(cards);
        cards.clear();
    };
    auto syncSlots = [](QList<AnimatedWorkerCard *> &cards, QVBoxLayout *layout, const refresh_estimate::Workers &workers,
                        QWidget *owner) {
        while (cards.size() < workers.size()) {
            auto *card = new AnimatedWorkerCard(owner);
            layout->addWidget(card);
            cards.append(card);
        }
        for (qsizetype i = 0; i < cards.size(); ++i) {
            cards[i]->setState(i < workers.size() ? workers[i] : std::nullopt);
        }
    };

    m_manualTitle->setTextColor(c.textTertiary);
    m_autoTitle->setTextColor(c.textTertiary);
    m_manualSection->setVisible(progress.manual.running);
    if (progress.manual.running) {
        m_manualTitle->setText(progress.manualApplicationName);
        m_manualBar->refresh();
        syncSlots(m_manualSlots, m_manualCards, progress.manual.workers, m_manualSection);
    } else {
        clearSlots(m_manualSlots);
    }
    m_autoSection->setVisible(progress.automatic.running);
    if (progress.automatic.running) {
        m_autoTitle->setText(translate(progress.forceAll ? QStringLiteral("sidebar_refresh_all")
                                                         : QStringLiteral("sidebar_daily_update")));
        m_preparingBox->setVisible(progress.preparing);
        m_autoBox->setVisible(!progress.preparing);
        m_preparingBar->refresh();
        m_autoBar->refresh();
    }
    if (progress.automatic.running && !progress.preparing) {
        syncSlots(m_autoSlots, m_autoCards, progress.automatic.workers, m_autoSection);
    } else {
        // While the run prepares, only its preparing bar shows: no worker cards.
        clearSlots(m_autoSlots);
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
