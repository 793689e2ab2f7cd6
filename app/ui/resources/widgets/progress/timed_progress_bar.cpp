/*
 * Paints a rounded bar with a label, a count, the time left and alert lines, in one of three
 * layouts. refresh() pulls the figures through the callback into m_values, and only a difference
 * leads to a repaint; sizing and painting work from that stored copy. Except in the preparing
 * style, a shown bar subscribes to the shared second beat and refreshes on it, and hiding ends the
 * subscription. sizeHint() and paintEvent() add up the same distances separately, so a change of
 * layout has to be made in both.
 */
#include "resources/widgets/progress/timed_progress_bar.h"

#include "utils/outside_text.h"

#include "resources/widgets/pieces/frame_ticker.h"
#include "resources/widgets/progress/refresh_estimate.h"
#include "system/theme/current_theme.h"

#include <QPainter>
#include <QShowEvent>

#include <algorithm>

namespace {

QString elided(const QString &text, const QFont &font, qreal width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, int(width)));
}

// One line on the given side of the rectangle, laid out in the text's own direction: a Latin
// keyword on a right-to-left page keeps its ellipsis at its end and "~30s" its order.
void drawLine(QPainter &p, const QRectF &rect, Qt::Alignment side, const QString &text)
{
    // The painter is shared by all lines, so its direction is put back after the text is drawn.
    const Qt::LayoutDirection page = p.layoutDirection();
    p.setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(rect, side | Qt::AlignAbsolute, text);
    p.setLayoutDirection(page);
}

// The part of the given width at the reading start of the rectangle.
QRectF startPart(const QRectF &rect, qreal width, bool rtl)
{
    // For a rectangle from 20 to 180 and a width of 100, the part starts at 20 left-to-right and
    // at 80 right-to-left.
    return QRectF(rtl ? rect.right() - width : rect.left(), rect.top(), width, rect.height());
}

QFont pixelFont(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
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
    // Calls the callback during construction, so the callback must not rely on the caller's
    // pointer to this bar being set yet.
    refresh();
    if (style != Style::preparing) {
        // The connection lasts as long as the bar does, so a hidden bar has to ignore the beat
        // itself.
        connect(&FrameTicker::instance(), &FrameTicker::secondTicked, this, [this] {
            if (isVisible()) refresh();
        });
    }
}

TimedProgressBar::~TimedProgressBar()
{
    // Needed as well as hideEvent(): once this destructor has run, the base class can no longer
    // reach that override, and the ticker would keep a pointer to a destroyed bar.
    FrameTicker::instance().unsubscribeSeconds(this);
}

void TimedProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_style != Style::preparing) {
        FrameTicker::instance().subscribeSeconds(this);
        // Catches up with what changed while hidden, without waiting for the next beat.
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
    // Calling an empty std::function throws, so a bar without a callback takes the default values.
    const Values values = m_read ? m_read() : Values();
    // A field added to Values must be compared here too, or a change in it alone would never be
    // painted.
    if (values.completed == m_values.completed && values.total == m_values.total && values.label == m_values.label
        && values.secondsLeft == m_values.secondsLeft && values.alerts == m_values.alerts) {
        return;
    }
    // sizeHint() depends on m_values, so the old size has to be taken before the assignment. The
    // height changes when the time line or an alert comes or goes.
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
    // This runs on every paint, so the tooltip is set only when it differs. A label shown whole
    // clears it.
    if (toolTip() != tip) {
        setToolTip(tip);
    }
}

QSize TimedProgressBar::sizeHint() const
{
    if (m_style == Style::compact) {
        // Adds up to 50 high; the last 8 is the gap that paintEvent() leaves below the box.
        return QSize(200, kInnerV + kCompactRow + 8 + 4 + kInnerV + 8);
    }
    const bool timeLine = m_style == Style::refresh && !refresh_estimate::formatDuration(m_values.secondsLeft).isEmpty();
    const int alertLines = m_style == Style::refresh ? int(m_values.alerts.size()) : 0;
    // Gives 43 with neither time nor alerts. The time line and each alert add 14, so a time line
    // and two alerts make 85.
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
    // A total below 1 would divide by zero or turn negative, and a count beyond the total stops at
    // a full bar.
    const double progress = m_values.total < 1 ? 0.0 : std::clamp(double(m_values.completed) / m_values.total, 0.0, 1.0);
    const QString counts = QString::number(m_values.completed) + QStringLiteral(" / ") + QString::number(m_values.total);
    const QString timeLeft = m_style == Style::preparing ? QString() : refresh_estimate::formatDuration(m_values.secondsLeft);
    const QFont font = pixelFont(this->font(), 12);
    const QFont bold = pixelFont(this->font(), 12, QFont::DemiBold);
    const int countsWidth = QFontMetrics(bold).horizontalAdvance(counts);
    // The sides are mirrored by hand here, so AlignAbsolute is needed to keep Qt from swapping
    // them again.
    const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const Qt::Alignment end = Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    qreal barTop = 0;
    qreal barHeight = 3;
    if (compact) {
        // The label, 12 after it the count, 8 after that the time left; 8 below, a 4 px bar.
        const int timeWidth = timeLeft.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(timeLeft) + 8;
        const QRectF line(inner.left(), inner.top(), inner.width(), kCompactRow);
        // The count and the time get their room first: with 200 inside, a count of 40 and a time
        // of 30 + 8, the label may take 110.
        const qreal labelWidth = std::max<qreal>(0, inner.width() - countsWidth - 12 - timeWidth);
        const QString label = elided(m_values.label, font, labelWidth);
        setCutToolTip(label);
        // The width actually drawn, so the count follows closely after a short label.
        const qreal shownLabel = QFontMetrics(font).horizontalAdvance(label);
        p.setFont(font);
        p.setPen(c.textPrimary);
        drawLine(p, startPart(line, labelWidth, rtl), start, label);
        // This part ends where the time text ends, so both texts can be aligned to an end edge.
        // With a label of 60, a count of 40 and a time of 30 + 8, the count ends at 112, and the
        // time runs from 120 to 150.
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
        // Here the count sits at the far end of the line, with at least 6 kept free before it.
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
        // setWidth() keeps the left edge, so on a right-to-left page the fill is moved to grow
        // from the right.
        if (rtl) fill.moveRight(track.right());
        p.setBrush(c.accent);
        p.drawRoundedRect(fill, barHeight / 2, barHeight / 2);
    }
    qreal lineTop = barTop + barHeight + 3;
    if (!compact && !timeLeft.isEmpty()) {
        p.setFont(pixelFont(this->font(), 9));
        p.setPen(c.textSecondary);
        drawLine(p, QRectF(inner.left(), lineTop, inner.width(), kTimeLine), start, timeLeft);
        // Without a time line this step is skipped and the first alert takes its place, as
        // sizeHint() reckons.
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
