#pragma once

#include <QFont>

class QString;
class QWidget;

// Pieces the detail screen's tabs share.
namespace detailui {

// A font of a pixel size and weight.
QFont pxFont(int px, QFont::Weight weight = QFont::Normal);
// A borderless, transparent vertical scroll area that fills `tab`; returns the content widget
// it scrolls (resized with the area's width).
QWidget *scrollingContent(QWidget *tab);

} // namespace detailui
