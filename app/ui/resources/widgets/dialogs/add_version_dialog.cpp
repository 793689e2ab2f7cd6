/*
 * Opens the add-version dialog and gives the caller, as an awaited optional result, what the
 * dialog closes with. The dialog itself is a frame that places one form in its body; the form
 * holds the state and closes the dialog.
 */
#include "resources/widgets/dialogs/add_version_dialog.h"

#include "resources/widgets/dialogs/add_version_form.h"

#include <QVBoxLayout>

QCoro::Task<std::optional<AddVersionResult>> AddVersionDialog::show(QWidget *context, Application application,
                                                                    std::optional<AppVersion> latestVersion,
                                                                    double anchorX, bool manual,
                                                                    std::optional<AppVersion> editedVersion)
{
    // The factory copies its arguments, so it does not depend on the parameters of this call when
    // it runs.
    return showBlurDialog<AddVersionResult>(
        [=](DialogScope scope) {
            return new AddVersionDialog(application, latestVersion, anchorX, manual, editedVersion, scope);
        },
        context);
}

AddVersionDialog::AddVersionDialog(Application application, std::optional<AppVersion> latestVersion, double anchorX,
                                   bool manual, std::optional<AppVersion> editedVersion, DialogScope scope,
                                   QWidget *parent)
    : DialogFrame(scope, Placement{anchorX, 16, 0}, parent), m_form(nullptr)
{
    setObjectName(QStringLiteral("AddVersionDialog"));
    // The form takes the frame's card as its parent, so the base class must be constructed first.
    m_form = new AddVersionForm(this, std::move(application), std::move(latestVersion), manual,
                                std::move(editedVersion));
    body()->addWidget(m_form, 1);
}

AddVersionDialog::~AddVersionDialog() = default;
