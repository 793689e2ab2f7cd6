/*
 * Asks for a folder's name in a small dialog, either to create a folder or to rename one. The
 * static show() wraps construction in a builder, hands it to showBlurDialog and awaits the
 * resulting optional string. Enter in the field and the confirm button both end in confirm(), so
 * the same check guards either path. Nothing is stored here; the caller applies the name.
 */
#include "routes/main/sidebar/folder_name_dialog.h"

#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "system/extensions/build_context_extension.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 300;
constexpr int kMargin = 40; // from the window's top, bottom and trailing edge
} // namespace

// The mode picks the title, confirm label, hint and starting text; currentName is ignored when
// creating.
FolderNameDialog::FolderNameDialog(double sidebarWidth, Mode mode, const QString &currentName, DialogScope scope,
                                   QWidget *parent)
    : DialogFrame(scope, Placement{sidebarWidth, kMargin, kWidth}, parent)
{
    setObjectName(QStringLiteral("FolderNameDialog"));
    QVBoxLayout *column = body();
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    const bool create = mode == Mode::create;
    column->addWidget(dialog_look::label(translate(create ? QStringLiteral("menu_add_folder") : QStringLiteral("menu_rename_folder")),
                                         15, QFont::DemiBold, &dialog_look::textPrimary, card()));

    // The field owns its text for this one opening; it takes the focus at once.
    m_field = new LiquidGlassTextField({.hintText = create ? translate(QStringLiteral("dialog_folder_name")) : QString(),
                                        .initialText = create ? QString() : currentName,
                                        .onSubmitted = [this](const QString &) { confirm(); }},
                                       card());
    m_editor = m_field->editor();
    m_editor->setObjectName(QStringLiteral("FolderNameField"));
    column->addWidget(m_field);

    // Filled in by makeActionFooter through the out parameters, so they can be used only after
    // that call.
    LiquidGlassPillButton *ok = nullptr;
    LiquidGlassPillButton *cancel = nullptr;
    column->addLayout(
        makeActionFooter(card(), QStringLiteral("FolderNameConfirm"), &ok, {}, FooterLayout::trailing, &cancel));
    cancel->setObjectName(QStringLiteral("FolderNameCancel"));
    ok->setLabel(translate(create ? QStringLiteral("menu_add_folder") : QStringLiteral("ok")));
    ok->setOnPressed([this] { confirm(); });
    if (create)
        ok->setIcon(KitIcon::plus);
    // The zero timer puts off focusing until control is back in the event loop, after
    // construction. With the editor as context object, the call is dropped if the editor is
    // destroyed first.
    QTimer::singleShot(0, m_editor, [editor = m_editor] { editor->setFocus(Qt::OtherFocusReason); });
}

// A blank name leaves the dialog open: "  Work " closes with "Work", while "   " trims to nothing
// and is ignored. An unchanged name is still returned on rename.
void FolderNameDialog::confirm()
{
    const QString name = m_editor->text().trimmed();
    if (!name.isEmpty())
        closeWith(name);
}

QCoro::Task<std::optional<QString>> FolderNameDialog::show(QWidget *context, double sidebarWidth, Mode mode,
                                                           QString currentName)
{
    // Captures by value, so the builder doesn't depend on this call's parameters.
    DialogBuilder builder = [sidebarWidth, mode, currentName](DialogScope scope) -> QWidget * {
        return new FolderNameDialog(sidebarWidth, mode, currentName, scope);
    };
    auto showing = showBlurDialog<QString>(builder, context, true);
    co_return co_await std::move(showing);
}
