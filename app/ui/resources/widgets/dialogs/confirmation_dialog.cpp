/*
 * Asks a yes/no question in a dialog frame and turns every way of closing it into a plain bool.
 * The two buttons close the scope with false or true, and showWithOffset() waits for that answer
 * and reads a missing one as false. confirmApplicationDeletion() builds the translated texts for
 * one such question and puts it through a replaceable function. Label and button colours are set
 * in applyColors(), at construction and again on each theme change.
 */
#include "resources/widgets/dialogs/confirmation_dialog.h"

#include "resources/widgets/shared/dialog_placement.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The frame is given the content width plus padding on both sides: 360 + 2 * 24 = 408.
constexpr int kContentWidth = 360;
constexpr int kPadding = 24;

} // namespace

ConfirmationDialog::ConfirmationDialog(const QString &title, const QString &message, const QString &confirmLabel,
                                       double horizontalOffset, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, Placement{horizontalOffset, 16, kContentWidth + 2 * kPadding}, parent)
{
    setObjectName(QStringLiteral("ConfirmationDialog"));
    QVBoxLayout *col = body();
    col->setContentsMargins(kPadding, kPadding, kPadding, kPadding - 4);
    col->setSpacing(10);

    m_title = new QLabel(title, card());
    // Plain text keeps a title or message from being read as markup; the deletion message contains
    // an application name, which may hold characters such as "<".
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    QFont tf = m_title->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::Bold);
    m_title->setFont(tf);
    col->addWidget(m_title);

    m_message = new QLabel(message, card());
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    QFont mf = m_message->font();
    mf.setPixelSize(13);
    m_message->setFont(mf);
    col->addWidget(m_message);
    col->addSpacing(10);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // The callbacks hold their own copy of the scope, so they do not use the constructor's
    // parameter after it is gone.
    m_cancel = new LiquidGlassPillButton(translate(QStringLiteral("cancel")), [scope] { scope.close(false); },
                                         LiquidGlassPillButton::Style::flat, QColor(), card());
    m_confirm = new LiquidGlassPillButton(confirmLabel, [scope] { scope.close(true); },
                                          LiquidGlassPillButton::Style::dialogFilled, QColor(), card());
    row->addWidget(m_cancel, 1);
    row->addWidget(m_confirm, 1);
    col->addLayout(row);

    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &ConfirmationDialog::applyColors);
    // Must follow the creation of both labels and both buttons, since applyColors() uses all four
    // pointers.
    applyColors();
}

QCoro::Task<bool> ConfirmationDialog::show(QWidget *context, QString title, QString message, QString confirmLabel)
{
    return showWithOffset(context, horizontalOffsetOf(context), std::move(title), std::move(message),
                          std::move(confirmLabel));
}

QCoro::Task<bool> ConfirmationDialog::showWithOffset(QWidget *context, double offset, QString title, QString message,
                                                     QString confirmLabel)
{
    // Named before the co_await: GCC 12 mishandles temporaries with destructors inside one.
    DialogBuilder builder = [=](DialogScope scope) {
        return new ConfirmationDialog(title, message, confirmLabel, offset, scope);
    };
    QCoro::Task<std::optional<bool>> asking = showBlurDialog<bool>(std::move(builder), context);
    const std::optional<bool> answer = co_await std::move(asking);
    // No value means the dialog ended without a button press, which counts as a refusal.
    co_return answer.value_or(false);
}

QCoro::Task<bool> confirmApplicationDeletion(QWidget *context, QString applicationName, ConfirmationQuestion ask)
{
    // An empty function selects the real dialog; a caller can pass its own to answer without
    // showing one.
    if (!ask)
        ask = ConfirmationDialog::show;
    const QString title = translate(QStringLiteral("dialog_confirm_delete_project"));
    // The name is put in after translation, so each translated message has to keep the literal
    // "{name}" where the name belongs.
    const QString message =
        translate(QStringLiteral("dialog_confirm_delete_project_message")).replace(QStringLiteral("{name}"), applicationName);
    QCoro::Task<bool> asking = ask(context, title, message, translate(QStringLiteral("delete")));
    co_return co_await std::move(asking);
}

void ConfirmationDialog::applyColors()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    for (auto [label, color] : {std::pair{m_title, c.textPrimary}, std::pair{m_message, c.textSecondary}}) {
        // Starts from the label's current palette, so only the text colour changes and the other
        // roles stay as they are.
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color);
        label->setPalette(pal);
    }
    m_cancel->setColor(c.textSecondary);
    m_confirm->setColor(c.red);
    update();
}
