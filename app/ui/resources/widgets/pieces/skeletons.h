#pragma once

#include <QColor>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QWidget>

#include <limits>
#include <optional>

// Shimmering grey shapes that stand in for content while it loads. Every box on screen moves
// with the one shared frame clock (FrameTicker), which runs only while a skeleton is visible.
namespace skeleton {

inline constexpr int kCycleMs = 1500;

struct Shades {
    QColor base;
    QColor highlight;
};
Shades shadesFor(bool dark);

// The animation value (0..1) of a box that started at `startMs`, at `nowMs`.
double phaseAt(qint64 nowMs, qint64 startMs);
// Where the highlight stands on the box's axis (-1 left edge, +1 right edge) at value v.
double highlightAt(double v);

// One box: a horizontal gradient base, highlight, base between x = 4v - 2 and x = 4v.
void paintBox(QPainter &p, const QRectF &rect, double radius, double v, const Shades &shades);

// A placeholder shape and its corner radius.
struct Shape {
    QRectF rect;
    double radius = 4;
};

// The cells of a keyword-table row or of its header (with or without the relevance column),
// and the shapes they hold, laid out in the given rect from the leading edge.
int rowCellCount(bool relevanceColumn);
int headerCellCount(bool relevanceColumn);
QList<Shape> rowShapes(const QRectF &rowRect, bool relevanceColumn, Qt::LayoutDirection direction);
QList<Shape> headerShapes(const QRectF &headerRect, bool relevanceColumn, Qt::LayoutDirection direction);

} // namespace skeleton

// The base class of the skeleton widgets: subscribes to the frame clock while visible and knows
// the value of its shimmer.
class SkeletonWidget : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonWidget(QWidget *parent = nullptr);
    ~SkeletonWidget() override;

    // The shimmer's value (0..1) at the current frame.
    double phase() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<qint64> m_start;
};

// The basic shape; an infinite width fills the space it is given.
class SkeletonBox : public SkeletonWidget {
    Q_OBJECT
public:
    SkeletonBox(double width, double height, std::optional<double> radius = std::nullopt, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_width;
    double m_height;
    double m_radius;
};

// One placeholder row of the keyword table (38 high, odd rows tinted).
class SkeletonKeywordRow : public SkeletonWidget {
    Q_OBJECT
public:
    SkeletonKeywordRow(int index, bool relevanceColumn, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool relevanceColumn() const { return m_relevance; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index;
    bool m_relevance;
};

// The placeholder keyword table: a header and 15 rows, cut off at the bottom, not scrolling. It
// paints every box itself in one pass.
class SkeletonKeywordTable : public SkeletonWidget {
    Q_OBJECT
public:
    SkeletonKeywordTable(bool relevanceColumn, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool relevanceColumn() const { return m_relevance; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_relevance;
};
