// The toolkit's own texts in the interface language: a text field's context menu.

#include "screen_registry.h"

#include "resources/widgets/shared/liquid_glass_text_field.h"

#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace {

ScreenRegistrar contextMenu({
    QStringLiteral("toolkit-context-menu"),
    QStringLiteral("A text field's own context menu, in the interface language"),
    QSize(420, 360),
    [](ScreenContext &ctx) {
        auto *col = new QVBoxLayout(ctx.window);
        col->setContentsMargins(24, 24, 24, 24);
        auto *field = new LiquidGlassTextField({.initialText = QStringLiteral("Tallyfox keyword research")});
        col->addWidget(field);
        col->addStretch();
        // The menu the field opens on a right click, shown in place inside the window.
        QMenu *menu = field->editor()->createStandardContextMenu();
        menu->setParent(ctx.window, Qt::Widget);
        menu->adjustSize();
        const int x = ctx.window->layoutDirection() == Qt::RightToLeft ? 420 - 40 - menu->width() : 40;
        menu->move(x, 80);
        menu->show();
    },
    {},
});

} // namespace
