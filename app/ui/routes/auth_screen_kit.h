#pragma once

#include <QString>

class QLabel;
class QWidget;

// Small pieces the sign-in screens share.
namespace AuthScreenKit {

QLabel *title(const QString &text, QWidget *parent = nullptr);
QLabel *subtitle(const QString &text, QWidget *parent = nullptr);
// A line of secondary text (plain text, word-wrapped).
QLabel *bodyText(const QString &text, QWidget *parent = nullptr);
// A one-line link without a prompt.
QLabel *link(const QString &text, QWidget *parent = nullptr);

// Toasts over the window of the context, through the registry's toast service (or a plain one
// before the registry has been filled).
void showError(const QString &message, QWidget *context);
void showSuccess(const QString &message, QWidget *context);

} // namespace AuthScreenKit
