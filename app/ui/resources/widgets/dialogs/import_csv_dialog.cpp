/*
 * Opens the CSV import form as a blur dialog and gives back the keywords it was closed with. The
 * frame only places the view, which does the loading and choosing and closes the dialog.
 */
#include "resources/widgets/dialogs/import_csv_dialog.h"

#include "resources/widgets/dialogs/import_csv_view.h"

#include <QVBoxLayout>

QCoro::Task<std::optional<QStringList>> ImportCsvDialog::show(QWidget *context, QString applicationId,
                                                               QString country, double anchorX)
{
    // The builder copies its arguments because this function returns the task without awaiting it,
    // so its own parameters are gone before the dialog closes.
    return showBlurDialog<QStringList>(
        [=](DialogScope scope) { return new ImportCsvDialog(applicationId, country, anchorX, scope); }, context);
}

ImportCsvDialog::ImportCsvDialog(QString applicationId, QString country, double anchorX, DialogScope scope,
                                 QWidget *parent)
    : DialogFrame(scope, Placement{anchorX, 16, 0}, parent), m_view(nullptr)
{
    setObjectName(QStringLiteral("ImportCsvDialog"));
    m_view = new ImportCsvView(this, applicationId, country);
    body()->addWidget(m_view, 1);
}

ImportCsvDialog::~ImportCsvDialog() = default;
