#pragma once

#include <QColor>
#include <QPainterPath>

#include <optional>

// Fills everything of the canvas but a rounded hole (even-odd rule). The hole starts at `left`
// when given, else at width - (right, or 10) - holeWidth; it runs from `top` to height - bottom.
struct FullBackgroundPainter {
    std::optional<double> left;
    std::optional<double> right;
    double top = 10;
    double width = 200;
    double bottom = 10;
    double radius = 10;
    QColor color;

    QRectF hole(const QSizeF &canvas) const;
    void paint(QPainter &painter, const QSizeF &canvas) const;
};

// Fills everything but a rounded hole that leaves `margin` on one side: from x = margin to the
// right edge, or (mirrored) from the left edge to width - margin.
struct SidebarMarginPainter {
    double margin = 10;
    double top = 10;
    double bottom = 10;
    QColor color;
    bool mirrored = false;

    QRectF hole(const QSizeF &canvas) const;
    void paint(QPainter &painter, const QSizeF &canvas) const;
};
