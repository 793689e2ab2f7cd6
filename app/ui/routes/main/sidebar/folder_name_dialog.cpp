#include "routes/main/sidebar/folder_name_dialog.h"

#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/kit_icons.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class FolderCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(CurrentTheme::instance().colors().dialogBackground);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};


} // namespace

QWidget *FolderNameDialog::build(double sidebarWidth, Mode mode, const QString &currentName,
                                 std::function<void(std::optional<QString>)> finish)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("FolderNameDialog"));
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *outer = new QHBoxLayout(frame);
    // Beside the sidebar: its width plus 16 on the leading side, 40 elsewhere.
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    outer->setContentsMargins(rtl ? 40 : int(sidebarWidth) + 16, 40, rtl ? int(sidebarWidth) + 16 : 40, 40);
    auto *card = new FolderCard;
    card->setFixedWidth(300);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    auto *title = new QLabel(translate(mode == Mode::create ? QStringLiteral("menu_add_folder") : QStringLiteral("menu_rename_folder")));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(c.textPrimary.name()));
    column->addWidget(title);
    column->addSpacing(16);

    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("FolderNameField"));
    field->setText(mode == Mode::rename ? currentName : QString());
    if (mode == Mode::create) {
        field->setPlaceholderText(translate(QStringLiteral("dialog_folder_name")));
    }
    QFont fieldFont = field->font();
    fieldFont.setPixelSize(14);
    field->setFont(fieldFont);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                        " padding: 10px 12px; } QLineEdit:focus { border-color: %4; }")
                             .arg(c.surfaceVariant.name(), c.textPrimary.name(), c.border.name(), c.accent.name()));
    column->addWidget(field);
    column->addSpacing(16);

    auto confirm = [field, finish] {
        const QString name = field->text().trimmed();
        if (!name.isEmpty()) {
            finish(name);
        }
    };
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    auto *cancel = new LiquidGlassPillButton(translate(QStringLiteral("cancel")), [finish] { finish(std::nullopt); },
                                             c.textSecondary);
    cancel->setObjectName(QStringLiteral("FolderNameCancel"));
    auto *ok = new LiquidGlassPillButton(translate(mode == Mode::create ? QStringLiteral("menu_add_folder") : QStringLiteral("ok")),
                                         confirm, c.accent);
    ok->setObjectName(QStringLiteral("FolderNameConfirm"));
    if (mode == Mode::create) {
        ok->setIcon(kitIconImage(KitIcon::plus, Qt::white));
    }
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(field, &QLineEdit::returnPressed, field, confirm);

    outer->addStretch();
    outer->addWidget(card, 0, Qt::AlignVCenter);
    outer->addStretch();
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    return frame;
}

QCoro::Task<std::optional<QString>> FolderNameDialog::show(QWidget *context, double sidebarWidth, Mode mode,
                                                           QString currentName)
{
    DialogBuilder builder = [sidebarWidth, mode, currentName](DialogScope scope) -> QWidget * {
        return build(sidebarWidth, mode, currentName, [scope](std::optional<QString> name) {
            if (name) {
                scope.close(*name);
            } else {
                scope.dismiss();
            }
        });
    };
    auto showing = showBlurDialog<QString>(builder, context, true);
    co_return co_await std::move(showing);
}
