#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The small line icons of the controls and menus, drawn with the painter in one colour so they
// follow the theme and stay sharp at any scale.
enum class KitIcon {
    none,
    pinOutline,
    pinFilled,
    barChart,
    minusCircle,
    bin,
    refresh,
    search,
    sparkle,
    plus,
    swap,
    upload,
    download,
    history,
    checklist,
    moveToFolder,
    check,
    filter,
    ellipsis,
    chevronUpDown,
    chevronRight,
    helpCircle,
    pencil,
    mail,
    groupAdd,
    people,
};

// Draws the icon centred in the box (a square of the box's smaller side).
void paintKitIcon(QPainter &painter, KitIcon icon, const QRectF &box, const QColor &color);
