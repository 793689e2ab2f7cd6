/*
 * Lays out the tabs in a row inside a scroll area and moves it through the hidden horizontal
 * scroll bar. That bar holds the actual position: arrows and glides change its value, and its
 * signals update the arrows. Because the range is known only after layout, requests made earlier
 * wait in m_wanted (a fixed offset) or m_toEndMs (a glide to the end) and are carried out when the
 * range changes.
 */
#include "resources/widgets/tiles/region_tab_strip.h"

#include "resources/widgets/tiles/region_tab.h"
#include "resources/widgets/tiles/strip_arrow.h"
#include "resources/widgets/tiles/version_tile_paint.h"
#include "system/theme/current_theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The curve starts fast and slows towards the end.
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

// ---- RegionTabStrip ----

RegionTabStrip::RegionTabStrip(const QStringList &codes, const QString &selected, bool removable,
                               std::function<void(const QString &)> onTap, std::function<void(const QString &)> onRemove,
                               QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(30);
    // Maximum lets the strip shrink and scroll in a narrow row, but not grow past its size hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(3, 0, 3, 0);
    line->setSpacing(0);
    m_left = new StripArrow(true, [this] { scrollTabs(-80); }, this);
    m_right = new StripArrow(false, [this] { scrollTabs(80); }, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own width, so tabs that do not fit are scrolled to rather than squeezed.
    m_scroll->setWidgetResizable(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *tabsLine = new QHBoxLayout(row);
    tabsLine->setContentsMargins(0, 3, 0, 3);
    tabsLine->setSpacing(2);
    for (const QString &code : codes) {
        auto *tab = new RegionTab(
            code, code == selected, removable, [onTap, code] { onTap(code); }, [onRemove, code] { onRemove(code); }, row);
        tabsLine->addWidget(tab);
        m_tabs.append(tab);
    }
    // Has to follow the adding of the tabs, as the scroll area takes the row at this size.
    row->adjustSize();
    m_scroll->setWidget(row);
    m_scroll->setFixedHeight(30);
    line->addWidget(m_left);
    line->addWidget(m_scroll, 1);
    line->addWidget(m_right);
    m_left->hide();
    m_right->hide();
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &RegionTabStrip::updateScrollArrows);
    // Layout can change the range several times. Each change with a glide pending aims anew at the
    // current maximum, and a pending glide takes precedence over a wanted offset.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // A wanted offset or the end is reached once the tabs are laid out and the range known.
        if (m_toEndMs > 0 && maximum > 0)
            animateTo(maximum, m_toEndMs, true);
        else if (m_wanted > 0)
            m_scroll->horizontalScrollBar()->setValue(m_wanted);
        updateScrollArrows();
    });
}

int RegionTabStrip::offset() const { return m_scroll->horizontalScrollBar()->value(); }

void RegionTabStrip::setOffset(int offset)
{
    // Kept because the bar cuts the value to its present range. Asking for 120 while the maximum
    // is 0 sets 0 now, and 120 follows once the range allows it.
    m_wanted = offset;
    m_toEndMs = 0;
    m_scroll->horizontalScrollBar()->setValue(offset);
}

void RegionTabStrip::glideToEnd(int durationMs)
{
    // Recorded before the range is checked: with nothing to scroll yet, the range handler starts
    // the glide later.
    m_toEndMs = durationMs;
    if (maximumOffset() > 0)
        animateTo(maximumOffset(), durationMs, true);
}

int RegionTabStrip::maximumOffset() const { return m_scroll->horizontalScrollBar()->maximum(); }

void RegionTabStrip::scrollTabs(int distance)
{
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    // At offset 30, a step of -80 gives -50 and is held at 0.
    animateTo(std::clamp(bar->value() + distance, 0, bar->maximum()), 200);
}

void RegionTabStrip::animateTo(int offset, int durationMs, bool keepGoingToEnd)
{
    // A plain move cancels a pending glide to the end, so a later range change does not pull the
    // tabs away from where they were sent.
    if (!keepGoingToEnd)
        m_toEndMs = 0;
    // Drops the remembered offset too, otherwise the next range change would jump back to it.
    m_wanted = -1;
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    // Ends a running glide so that two animations do not drive the bar at once. A finished one has
    // deleted itself and left the QPointer null.
    delete m_animation;
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(durationMs);
    animation->setEasingCurve(easeOut());
    // No start value is set, so the animation begins at the bar's current position.
    animation->setEndValue(std::clamp(offset, 0, bar->maximum()));
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RegionTabStrip::updateScrollArrows()
{
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    const bool left = bar->value() > 0;
    const bool right = bar->value() < bar->maximum();
    if (left == m_canLeft && right == m_canRight)
        return;
    // The flags are stored before the arrows change, because showing an arrow narrows the scroll
    // area and can lead back here through the range signal; the check above then ends the
    // repetition.
    m_canLeft = left;
    m_canRight = right;
    m_left->setVisible(left);
    m_right->setVisible(right);
    update();
}

void RegionTabStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateScrollArrows();
}

QSize RegionTabStrip::sizeHint() const
{
    const QWidget *row = m_scroll->widget();
    // The 6 is the 3 px margin at each end; arrows are not counted, as they are hidden when all
    // tabs fit.
    return QSize((row ? row->sizeHint().width() : 0) + 6, 30);
}

void RegionTabStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = CurrentTheme::instance().isDark();
    p.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15), 0.5));
    p.setBrush(glass(15, 10));
    // A radius of 15 is half the fixed height of 30, giving round ends; the 0.25 inset keeps the
    // half-pixel outline inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 15, 15);
}
