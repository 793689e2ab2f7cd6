#pragma once

#include <QString>

#include <functional>

class AuthLink;
class QLabel;
class QObject;
class QWidget;

// Small pieces the sign-in screens share.
namespace AuthScreenKit {

QLabel *title(const QString &text, QWidget *parent = nullptr);
// A line of secondary text (plain text, word-wrapped).
QLabel *subtitle(const QString &text, QWidget *parent = nullptr);
// A one-line link without a prompt, showing the translation of the key in the current language;
// a click of the left button runs the action.
AuthLink *link(const QString &key, std::function<void()> onTap, QWidget *parent = nullptr);

// Runs `apply` now and again after every change of the language, for as long as `owner` lives,
// so that a shown screen takes the new language's texts in place.
void whenLanguageChanges(QObject *owner, std::function<void()> apply);
// Shows the translation of the key in the label, in the current language from now on.
QLabel *translated(QLabel *label, const QString &key);

// Toasts over the window of the context, through the registry's toast service (or a plain one
// before the registry has been filled).
void showError(const QString &message, QWidget *context);
void showSuccess(const QString &message, QWidget *context);

} // namespace AuthScreenKit
