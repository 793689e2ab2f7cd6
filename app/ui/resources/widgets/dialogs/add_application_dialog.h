#pragma once

#include "resources/widgets/dialogs/add_application_result.h"
#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <cstdint>
#include <optional>

class AddApplicationForm;

// Creates a tracked application: category, store, a store app from the picker (or a name for a
// research project), countries, and the app's store metadata per country.
class AddApplicationDialog : public DialogFrame {
    Q_OBJECT
public:
    // Opens the dialog over the content area (inset by the sidebar width). Gives the new
    // application's data, or nothing when cancelled.
    static QCoro::Task<std::optional<AddApplicationResult>> show(QWidget *context, double sidebarWidth,
                                                                 QString category = QStringLiteral("myApps"));

    AddApplicationDialog(double sidebarWidth, QString category, DialogScope scope, QWidget *parent = nullptr);
    ~AddApplicationDialog() override;

    AddApplicationForm *form() const { return m_form; }

private:
    AddApplicationForm *m_form;
};
