#pragma once

#include <QString>

class QAbstractScrollArea;

// The kit's thin scroll bars in the current theme's colours (a style sheet): a rounded handle
// on a transparent track, without arrows.
QString thinScrollBars();

// Gives the area's own scroll bars that look (its content keeps its style) and follows theme
// changes.
void useThinScrollBars(QAbstractScrollArea *area);
