#pragma once

class QString;
class QWidget;

// Pieces the detail screen's tabs share.
namespace detailui {

// A borderless, transparent vertical scroll area that fills `tab`; returns the content widget
// it scrolls (resized with the area's width).
QWidget *scrollingContent(QWidget *tab);

} // namespace detailui
