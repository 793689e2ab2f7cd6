/*
 * Shows a spinner beside a line of text and gives the caller a weak handle to the dialog's layer,
 * through which it is closed later. Theme and language signals keep the colour and the text
 * current while it is open.
 */
#include "resources/widgets/dialogs/loading_dialog.h"

#include "resources/widgets/shared/dialog_placement.h"
#include "resources/widgets/shared/spinner.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kCardWidth = 260;
} // namespace

LoadingDialog::LoadingDialog(double horizontalOffset, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, Placement{horizontalOffset, 16, kCardWidth}, parent)
{
    setObjectName(QStringLiteral("LoadingDialog"));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_spinner = new Spinner(16, 2, card());
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_label = dialog_look::label(translate(QStringLiteral("auth_loading")), 13, QFont::Normal, &dialog_look::textPrimary,
                                 card());
    m_label->setObjectName(QStringLiteral("loadingText"));
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    body()->addLayout(row);
    // Sets the first colour, since the signal below only reports later changes; the spinner must
    // exist by now.
    applyLook();
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &LoadingDialog::applyLook);
    // The text follows a change of language while the dialog is shown.
    connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, m_label,
            [this] { m_label->setText(translate(QStringLiteral("auth_loading"))); });
}

void LoadingDialog::applyLook() { m_spinner->setColor(CurrentTheme::instance().colors().accent); }

LoadingDialog::Handle LoadingDialog::show(QWidget *context)
{
    // Measured before opening and captured as a number, so the factory does not need the calling
    // control.
    const double offset = horizontalOffsetOf(context);
    return Handle(openBlurDialog([offset](DialogScope scope) { return new LoadingDialog(offset, scope); }, context, false));
}

void LoadingDialog::close(const Handle &handle)
{
    // The handle turns null once the layer is deleted; isFinished covers a layer that has closed
    // but still exists, so a second close does nothing.
    if (handle && !handle->isFinished())
        handle->dismiss();
}
