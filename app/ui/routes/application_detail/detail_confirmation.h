#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// A yes/no question over the window of the context, through the blur-dialog opener; true only
// when the confirm button was pressed (cancel, Escape and the window going away give false).
QCoro::Task<bool> askDetailConfirmation(QWidget *context, QString title, QString message, QString confirmLabel);

// A full-window holder for a dialog card: the card sits centred in the window inset by
// `leadingInset` + 16 on the leading side and `margin` on the other sides (mirrored right to left).
QWidget *placeDetailDialog(QWidget *card, double leadingInset, int margin);
