/*
 * Wraps the add-application form in a dialog frame. show() gives showBlurDialog a builder, which
 * receives the scope the dialog is constructed with, and the caller awaits the outcome. The form
 * ends the dialog itself by passing its result to closeWith().
 */
#include "resources/widgets/dialogs/add_application_dialog.h"

#include "resources/widgets/dialogs/add_application_form.h"

#include <QVBoxLayout>

QCoro::Task<std::optional<AddApplicationResult>> AddApplicationDialog::show(QWidget *context, double sidebarWidth,
                                                                          QString category)
{
    return showBlurDialog<AddApplicationResult>(
        [=](DialogScope scope) { return new AddApplicationDialog(sidebarWidth, category, scope); }, context);
}

AddApplicationDialog::AddApplicationDialog(double sidebarWidth, QString category, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, Placement{sidebarWidth, 16, 0}, parent), m_form(nullptr)
{
    setObjectName(QStringLiteral("AddApplicationDialog"));
    m_form = new AddApplicationForm(this, sidebarWidth, category);
    body()->addWidget(m_form, 1);
}

AddApplicationDialog::~AddApplicationDialog() = default;
