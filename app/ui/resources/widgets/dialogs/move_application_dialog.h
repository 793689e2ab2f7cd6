#pragma once

#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>

#include <optional>

// Moves an application to another category: four rows, the current one marked; a tap closes the
// dialog with that row's category.
class MoveApplicationDialog : public DialogFrame {
    Q_OBJECT
public:
    // The chosen category ("myApps", "research", "clients" or "competitors"; the current one
    // too), or nothing when cancelled.
    static QCoro::Task<std::optional<QString>> show(QWidget *context, QString currentCategory);

    MoveApplicationDialog(QString currentCategory, DialogScope scope, QWidget *parent = nullptr);

    // The categories in the dialog's order with their label keys.
    static const QList<std::pair<QString, QString>> &categories();
};
