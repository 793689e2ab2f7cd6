#pragma once

#include "data/application.h"

#include <QColor>
#include <QRectF>

class QPainter;

// The small line icons of the main window, drawn with the painter in a square.
enum class MainGlyph {
    house,
    gear,
    person,
    chat,
    folderClosed,
    folderOpen,
    chevronRight,
    chevronLeft,
    chevronDown,
    ellipsis,
    plus,
    flag,
    cross,
    check,
    warning,
    refresh,
};

void drawMainGlyph(QPainter &painter, const QRectF &box, MainGlyph glyph, const QColor &color);

// An application's icon: its gradient (research entries) or a letter tile in a colour taken from
// its name; rounded by a quarter of the size.
void drawApplicationIcon(QPainter &painter, const QRectF &box, const Application &application);
// A letter tile for any name (movers, worker cards).
void drawLetterIcon(QPainter &painter, const QRectF &box, const QString &name);
// The store's small mark: a rounded "A" for the App Store, a triangle for Google Play.
void drawPlatformMark(QPainter &painter, const QRectF &box, StorePlatform platform, const QColor &color);
