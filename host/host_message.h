#pragma once

#include <QString>

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

// The host's short messages (an update check's result, a link no browser could open): a small
// window next to `parent` with the text as plain text, in the interface language and direction.
// It does not block: it opens and returns, and goes when closed.
namespace HostMessage {

struct Action {
    QString text;
    std::function<void()> run;
};

// With an action: its button, then "Close"; without: "OK". `objectName` names the window.
QMessageBox *show(QWidget *parent, const QString &objectName, const QString &title, const QString &text,
                  std::optional<Action> action = std::nullopt);

} // namespace HostMessage
