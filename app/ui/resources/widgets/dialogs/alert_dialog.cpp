/*
 * Builds a notice from a wrapped title, a wrapped message and one button in a single column.
 * show() hands the frame's opener a builder that creates the dialog once its scope is known, and
 * the button ends it through dismiss(), so no answer is carried back.
 */
#include "resources/widgets/dialogs/alert_dialog.h"

#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "system/extensions/build_context_extension.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 380;
} // namespace

void AlertDialog::show(QWidget *context, QString title, QString message)
{
    // The texts are captured by value, so the builder holds its own copies and does not depend on
    // the parameters of show().
    openBlurDialog([title, message](DialogScope scope) { return new AlertDialog(title, message, scope); }, context);
}

AlertDialog::AlertDialog(const QString &title, const QString &message, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, Placement{0, 16, kWidth}, parent)
{
    setObjectName(QStringLiteral("AlertDialog"));
    m_title = dialog_look::label(title, 17, QFont::Bold, &dialog_look::textPrimary, card());
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setWordWrap(true);
    body()->addWidget(m_title);
    m_message = dialog_look::label(message, 13, QFont::Normal, &dialog_look::textSecondary, card());
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    body()->addWidget(m_message);
    auto *footer = new QHBoxLayout;
    // The stretch takes the spare width, which pushes the button to the trailing end.
    footer->addStretch(1);
    m_ok = new LiquidGlassPillButton(translate(QStringLiteral("ok")), [this] { dismiss(); }, dialog_look::accent(), false,
                                     card());
    m_ok->setObjectName(QStringLiteral("ok"));
    footer->addWidget(m_ok);
    body()->addLayout(footer);
}
