/*
 * Shows a small prompt with a cancel and a confirm button and hands the answer back to the
 * awaiting caller. Each button closes the dialog's scope with a bool, which becomes the result of
 * the awaited dialog. A dialog closed without a value counts as a refusal.
 */
#include "routes/settings/confirm_dialog.h"

#include "resources/widgets/dialogs/dialog_frame.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "routes/settings/settings_pieces.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace settings_ui;

namespace {

// The prompt keeps no answer of its own: the result travels through the scope, which the button
// callbacks capture by value.
class ConfirmPrompt : public DialogFrame {
public:
    ConfirmPrompt(const QString &title, const QString &message, const QString &confirmLabel, double offset,
                  DialogScope scope)
        : DialogFrame(scope, {offset, 16, 380})
    {
        setObjectName(QStringLiteral("ConfirmPrompt"));
        const CustomThemes &c = CurrentTheme::instance().colors();
        auto *heading = plainLabel(title, 16);
        setLabelWeight(heading, QFont::DemiBold);
        body()->addWidget(heading);
        auto *text = plainLabel(message, 13);
        // Without wrapping, a long message would ask for more width than the dialog gives it.
        text->setWordWrap(true);
        setLabelColor(text, c.textSecondary);
        body()->addWidget(text);
        auto *row = new QHBoxLayout;
        auto *cancel = new TextButton(translate(QStringLiteral("cancel")), [scope] { scope.close(false); });
        cancel->setObjectName(QStringLiteral("confirmCancel"));
        auto *confirm = new TextButton(confirmLabel, [scope] { scope.close(true); });
        confirm->setObjectName(QStringLiteral("confirmAccept"));
        // The accept button is filled in the theme's red, setting it apart from cancel; the white
        // text is fixed and does not follow the theme.
        confirm->setFilled(c.red);
        confirm->setTextColor(Qt::white);
        // Equal stretch makes the buttons share the row evenly, however long the confirm label is.
        row->addWidget(cancel, 1);
        row->addWidget(confirm, 1);
        body()->addLayout(row);
    }
};

} // namespace

QCoro::Task<bool> askConfirmation(QWidget *context, QString title, QString message, QString confirmLabel,
                                  double horizontalOffset)
{
    // Named builder and task: a temporary in the awaited call would be touched after this
    // frame had gone.
    DialogBuilder builder = [=](DialogScope scope) { return new ConfirmPrompt(title, message, confirmLabel, horizontalOffset, scope); };
    auto showing = showBlurDialog<bool>(std::move(builder), context);
    auto result = co_await std::move(showing);
    // An empty result becomes false, so a caller can go ahead on true without telling a dismissal
    // from a cancel.
    co_return result.value_or(false);
}
