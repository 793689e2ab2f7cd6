#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// Asks a yes/no question in a dialog over the window of the context widget, inset by the offset
// on the leading side; true only when the user confirmed.
QCoro::Task<bool> askConfirmation(QWidget *context, QString title, QString message, QString confirmLabel,
                                  double horizontalOffset);
