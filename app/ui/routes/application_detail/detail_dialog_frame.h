#pragma once

class QWidget;

// A full-window holder for a dialog card: the card is placed by the kit's dialog placement rule
// (`leadingInset` + 16 free on the leading side, `margin` on the others, mirrored right to
// left) at its size hint, shrunk to fit a small window.
QWidget *placeDetailDialog(QWidget *card, double leadingInset, int margin);
