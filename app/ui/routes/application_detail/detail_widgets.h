#pragma once

#include <QFont>

class QColor;
class QLabel;
class QString;
class QWidget;

// Pieces the detail screen's tabs share.
namespace detailui {

// A plain-text label at a pixel size and weight.
QLabel *label(const QString &text, int px, QFont::Weight weight, const QColor &color, QWidget *parent);
// A borderless, transparent vertical scroll area that fills `tab`; returns the content widget
// it scrolls (resized with the area's width).
QWidget *scrollingContent(QWidget *tab);

} // namespace detailui
