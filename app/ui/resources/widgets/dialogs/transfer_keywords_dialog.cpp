/*
 * Puts the keyword transfer view into a dialog frame and shows it as a blurred dialog. The awaited
 * result is whatever string list the view closes the dialog with.
 */
#include "resources/widgets/dialogs/transfer_keywords_dialog.h"

#include "resources/widgets/dialogs/transfer_keywords_view.h"

#include <QVBoxLayout>

QCoro::Task<std::optional<QStringList>> TransferKeywordsDialog::show(QWidget *context, Application application,
                                                                      QString targetCountry, double anchorX)
{
    // The builder captures its values by copy, so it doesn't depend on this function's parameters.
    return showBlurDialog<QStringList>(
        [=](DialogScope scope) { return new TransferKeywordsDialog(application, targetCountry, anchorX, scope); },
        context);
}

TransferKeywordsDialog::TransferKeywordsDialog(Application application, QString targetCountry, double anchorX,
                                               DialogScope scope, QWidget *parent)
    : DialogFrame(scope, Placement{anchorX, 16, 0}, parent), m_view(nullptr)
{
    setObjectName(QStringLiteral("TransferKeywordsDialog"));
    // The frame base is complete by now, which the view needs: its constructor asks the dialog for
    // the card, title line and footer.
    m_view = new TransferKeywordsView(this, std::move(application), std::move(targetCountry));
    body()->addWidget(m_view, 1);
}

TransferKeywordsDialog::~TransferKeywordsDialog() = default;
