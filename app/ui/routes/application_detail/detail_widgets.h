#pragma once

#include <QFont>

class QColor;
class QLabel;
class QString;
class QWidget;

// Pieces the detail screen's tabs share.
namespace detailui {

// A font of a pixel size and weight, and a plain-text label in it.
QFont pxFont(int px, QFont::Weight weight = QFont::Normal);
QLabel *label(const QString &text, int px, QFont::Weight weight, const QColor &color, QWidget *parent);
// A borderless, transparent vertical scroll area that fills `tab`; returns the content widget
// it scrolls (resized with the area's width).
QWidget *scrollingContent(QWidget *tab);

} // namespace detailui
