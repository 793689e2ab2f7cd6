/*
 * Draws pulsing grey boxes in the shape of a keyword table while there is no content to show.
 * Lists of column cells are laid out into plain shapes, and each shape is painted with a gradient
 * whose position depends on the animation phase. The widgets share one base that subscribes to the
 * frame ticker while shown and turns its frame time into that phase, so painting needs no timer of
 * its own. Header and row cells are separate lists that have to be kept in step by hand.
 */
#include "resources/widgets/pieces/skeletons.h"

#include "resources/widgets/pieces/frame_ticker.h"
#include "system/theme/current_theme.h"

#include <QLinearGradient>

#include <cmath>

namespace skeleton {
namespace {

// Tells how a cell turns into a box: nothing, the full cell width, a fixed width in the middle, or
// the cell width less a margin on both sides.
enum class Fill { none, bar, centred, inset };

struct Cell {
    double width;      // 0: flexible
    Fill fill;
    double w = 0;      // centred: the box's width; inset: side inset
    double h = 0;
    double radius = 4;
    int icons = 0;     // competitor placeholders
};

// The fixed columns add up to 670, or 770 with relevance; the first column takes the rest.
QList<Cell> rowCells(bool relevance)
{
    QList<Cell> cells = {
        {0, Fill::bar, 0, 12},
        {100, Fill::centred, 50, 12},
        {80, Fill::inset, 4, 24, 6},
        {30, Fill::none},
        {90, Fill::centred, 36, 20, 10},
        {100, Fill::inset, 8, 6, 3},
        {100, Fill::inset, 8, 6, 3},
    };
    // Inserted before the last cell, as in headerCells, so the wide closing column stays at the
    // end in both lists.
    if (relevance)
        cells.append({100, Fill::inset, 8, 6, 3});
    // This cell has no box of its own, just four icons. The radius 5.28 is 0.22 of their side of
    // 24, the same proportion the app icons use.
    cells.append({170, Fill::none, 0, 0, 5.28, 4});
    return cells;
}

QList<Cell> headerCells(bool relevance)
{
    QList<Cell> cells = {
        {0, Fill::bar, 0, 12},
        {100, Fill::centred, 60, 12},
        {80, Fill::centred, 30, 12},
        {30, Fill::none},
        {60, Fill::centred, 40, 12},
        {100, Fill::centred, 60, 12},
        {100, Fill::centred, 60, 12},
    };
    if (relevance)
        cells.append({100, Fill::centred, 60, 12});
    cells.append({170, Fill::bar, 0, 12});
    return cells;
}

// Sums the fixed widths first, because the flexible cell can be sized only once they are known,
// then walks the cells from the leading edge.
QList<Shape> layOut(const QList<Cell> &cells, const QRectF &inner, Qt::LayoutDirection direction)
{
    double fixed = 0;
    for (const Cell &c : cells)
        fixed += c.width;
    // A cell of width 0 receives all of the remaining space, so a list should hold one such cell.
    // An inner width of 860 with 670 fixed leaves 190; when the fixed cells do not fit, it becomes
    // 0.
    const double flexible = std::max(0.0, inner.width() - fixed);
    const bool rtl = direction == Qt::RightToLeft;
    QList<Shape> shapes;
    double x = 0;
    for (const Cell &c : cells) {
        const double w = c.width > 0 ? c.width : flexible;
        // The running offset is measured from the right edge in a right-to-left layout, which
        // mirrors the columns without a second list.
        const QRectF cell(rtl ? inner.right() - x - w : inner.left() + x, inner.top(), w, inner.height());
        x += w;
        const double mid = cell.center().y();
        switch (c.fill) {
        case Fill::none:
            break;
        case Fill::bar:
            shapes.append({QRectF(cell.left(), mid - c.h / 2, cell.width(), c.h), c.radius});
            break;
        case Fill::centred:
            shapes.append({QRectF(cell.center().x() - c.w / 2, mid - c.h / 2, c.w, c.h), c.radius});
            break;
        case Fill::inset:
            // A cell of 100 with a side inset of 8 gives a box 84 wide; the lower limit avoids a
            // negative width.
            shapes.append({QRectF(cell.left() + c.w, mid - c.h / 2, std::max(0.0, cell.width() - 2 * c.w), c.h), c.radius});
            break;
        }
        // Icons are added whatever the fill is. Steps of 28 leave 4 between boxes of 24, so four
        // icons end at 3 * 28 + 24 = 108.
        for (int i = 0; i < c.icons; ++i) {
            const double offset = i * 28.0;
            const double left = rtl ? cell.right() - offset - 24 : cell.left() + offset;
            shapes.append({QRectF(left, mid - 12, 24, 24), c.radius});
        }
    }
    return shapes;
}

} // namespace

Shades shadesFor(bool dark)
{
    // Low alphas over white or black let the boxes take on the surface beneath them, including the
    // striped rows.
    if (dark)
        return {QColor(255, 255, 255, 15), QColor(255, 255, 255, 30)};
    return {QColor(0, 0, 0, 15), QColor(0, 0, 0, 25)};
}

double phaseAt(qint64 nowMs, qint64 startMs)
{
    qint64 elapsed = (nowMs - startMs) % kCycleMs;
    // The remainder keeps the sign of its left side, so a start later than now gives a negative
    // value; adding one cycle brings the phase back into 0 up to but not including 1.
    if (elapsed < 0)
        elapsed += kCycleMs;
    return double(elapsed) / kCycleMs;
}

double highlightAt(double v) { return 4 * v - 1; }

// Leaves the pen off and its gradient set as the brush, so callers must set their own before
// drawing anything else.
void paintBox(QPainter &p, const QRectF &rect, double radius, double v, const Shades &shades)
{
    // Catches the flexible bar when a narrow widget leaves it no width.
    if (rect.isEmpty())
        return;
    // Positions on the box's axis (-1..1) mapped to pixels.
    const auto xAt = [&](double axis) { return rect.left() + (axis + 1) / 2 * rect.width(); };
    // The highlight sits midway, at 4v - 1 on the axis. At phase 0 it is on the left edge, at 0.25
    // in the middle and at 0.5 on the right edge; from 0.75 on the box shows plain base colour.
    QLinearGradient gradient(QPointF(xAt(4 * v - 2), 0), QPointF(xAt(4 * v), 0));
    gradient.setColorAt(0, shades.base);
    gradient.setColorAt(0.5, shades.highlight);
    gradient.setColorAt(1, shades.base);
    // Padding carries the base colour on past both ends, so no second highlight enters the box.
    gradient.setSpread(QGradient::PadSpread);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(rect, radius, radius);
}

// Counts cells, including those that draw nothing, so it differs from the number of shapes: 8
// cells without relevance yield 10 shapes.
int rowCellCount(bool relevanceColumn) { return int(rowCells(relevanceColumn).size()); }
int headerCellCount(bool relevanceColumn) { return int(headerCells(relevanceColumn).size()); }

QList<Shape> rowShapes(const QRectF &rowRect, bool relevanceColumn, Qt::LayoutDirection direction)
{
    return layOut(rowCells(relevanceColumn), rowRect.adjusted(8, 0, -8, 0), direction);
}

// The inset of 20 equals the row's own 8 plus the 12 by which the table insets its rows, so header
// and rows share the same inner edges.
QList<Shape> headerShapes(const QRectF &headerRect, bool relevanceColumn, Qt::LayoutDirection direction)
{
    return layOut(headerCells(relevanceColumn), headerRect.adjusted(20, 0, -20, 0), direction);
}

} // namespace skeleton

// ---- SkeletonWidget ----

SkeletonWidget::SkeletonWidget(QWidget *parent) : QWidget(parent) {}

// Needed besides hideEvent, because a hide that happens in the base destructor no longer reaches
// this class's override.
SkeletonWidget::~SkeletonWidget() { FrameTicker::instance().unsubscribe(this); }

double SkeletonWidget::phase() const
{
    const qint64 now = FrameTicker::instance().frameTime();
    // Before the first show there is no start time, so now stands in for it and the phase is 0.
    return skeleton::phaseAt(now, m_start.value_or(now));
}

void SkeletonWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FrameTicker &ticker = FrameTicker::instance();
    ticker.subscribe(this);
    // The animation starts at the first show; widgets shown in the same frame start together.
    if (!m_start)
        m_start = ticker.frameTime();
}

// Stops the frames but keeps the start time, so a widget shown again falls back in step with those
// it started with.
void SkeletonWidget::hideEvent(QHideEvent *event)
{
    FrameTicker::instance().unsubscribe(this);
    QWidget::hideEvent(event);
}

// ---- SkeletonBox ----

SkeletonBox::SkeletonBox(double width, double height, std::optional<double> radius, QWidget *parent)
    : SkeletonWidget(parent), m_width(width), m_height(height), m_radius(radius.value_or(4))
{
    // An infinite width means "take what the layout gives"; it is tested before each conversion,
    // as infinity has no int value.
    setSizePolicy(std::isinf(width) ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(height)));
    if (!std::isinf(width))
        setFixedWidth(int(std::ceil(width)));
}

QSize SkeletonBox::sizeHint() const
{
    return QSize(std::isinf(m_width) ? 100 : int(std::ceil(m_width)), int(std::ceil(m_height)));
}

void SkeletonBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The theme is read on each paint, so a switch needs no more than a repaint.
    skeleton::paintBox(p, QRectF(rect()), m_radius, phase(), skeleton::shadesFor(CurrentTheme::instance().isDark()));
}

// ---- SkeletonKeywordRow ----

SkeletonKeywordRow::SkeletonKeywordRow(int index, bool relevanceColumn, QWidget *parent)
    : SkeletonWidget(parent), m_index(index), m_relevance(relevanceColumn)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(38);
}

QSize SkeletonKeywordRow::sizeHint() const { return QSize(900, 38); }

namespace {
// Shared by the single row and the table, which keeps both looking the same. The stripe goes
// first, under the translucent boxes.
void paintRow(QPainter &p, const QRectF &row, int index, bool relevance, Qt::LayoutDirection dir, double v,
              const skeleton::Shades &shades)
{
    if (index % 2 == 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(CurrentTheme::instance().colors().surfaceVariant);
        p.drawRoundedRect(row, 8, 8);
    }
    for (const skeleton::Shape &shape : skeleton::rowShapes(row, relevance, dir))
        skeleton::paintBox(p, shape.rect, shape.radius, v, shades);
}
} // namespace

void SkeletonKeywordRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRow(p, QRectF(rect()).adjusted(12, 0, -12, 0), m_index, m_relevance, layoutDirection(), phase(),
             skeleton::shadesFor(CurrentTheme::instance().isDark()));
}

// ---- SkeletonKeywordTable ----

SkeletonKeywordTable::SkeletonKeywordTable(bool relevanceColumn, QWidget *parent)
    : SkeletonWidget(parent), m_relevance(relevanceColumn)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize SkeletonKeywordTable::sizeHint() const { return QSize(900, 36 + 15 * 38); }

void SkeletonKeywordTable::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const skeleton::Shades shades = skeleton::shadesFor(CurrentTheme::instance().isDark());
    // Read once, so all boxes of this paint show the same moment of the animation.
    const double v = phase();
    const Qt::LayoutDirection dir = layoutDirection();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    const QRectF header(0, 0, width(), 36);
    for (const skeleton::Shape &shape : skeleton::headerShapes(header, m_relevance, dir))
        skeleton::paintBox(p, shape.rect, shape.radius, v, shades);
    // The pen must be set here, as paintBox has switched it off.
    p.setPen(QPen(c.border, 0.5));
    p.drawLine(QPointF(0, 35.75), QPointF(width(), 35.75));
    for (int i = 0; i < 15; ++i) {
        const QRectF row(12, 36 + i * 38.0, width() - 24, 38);
        // Rows wholly below the widget are skipped: at a height of 200, row 4 starts at 188 and is
        // cut by the clip, while row 5 would start at 226 and ends the loop.
        if (row.top() >= height())
            break;
        paintRow(p, row, i, m_relevance, dir, v, shades);
    }
}
