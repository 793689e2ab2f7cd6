/*
 * Turns a plain list of sidebar menu items into a themed popup and hands back the chosen value
 * asynchronously. The presenter is a coroutine: it builds all entries first, opens the menu in the
 * owner's window, then waits for the result. Icons come from a fixed table keyed by the item's
 * value.
 */
#include "routes/main/sidebar/sidebar_menu.h"

#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "system/theme/current_theme.h"

#include <QHash>
#include <QWidget>

namespace {

// The icon an item of the sidebar's menus carries, by its value.
KitIcon iconOf(const QString &value)
{
    static const QHash<QString, KitIcon> icons{
        {QStringLiteral("refresh"), KitIcon::refresh}, {QStringLiteral("move"), KitIcon::moveToFolder},
        {QStringLiteral("delete"), KitIcon::bin},      {QStringLiteral("add_app"), KitIcon::plus},
        {QStringLiteral("add_folder"), KitIcon::plus}, {QStringLiteral("rename"), KitIcon::pencil},
        {QStringLiteral("invites"), KitIcon::mail},    {QStringLiteral("manage"), KitIcon::people},
        {QStringLiteral("create"), KitIcon::groupAdd},
    };
    // A value missing from the table gets no icon, so a new menu item still works before it is
    // listed here.
    return icons.value(value, KitIcon::none);
}

} // namespace

SidebarMenuPresenter popupSidebarMenu()
{
    return [](QWidget *owner, QPoint globalPos, QList<SidebarMenuItem> items) -> QCoro::Task<std::optional<QString>> {
        // Without an owner there is no window to open in, so the caller sees the same empty result
        // as for a dismissed menu.
        if (!owner) {
            co_return std::nullopt;
        }
        // Read at each opening, so danger items take the red of the theme in force then.
        const CustomThemes &c = CurrentTheme::instance().colors();
        QList<ThemedMenuEntry> entries;
        for (const SidebarMenuItem &item : items) {
            if (item.divider) {
                entries << themedMenuDivider();
                continue;
            }
            ThemedMenuEntry entry = themedMenuItem(iconOf(item.value), item.label, item.value, item.enabled,
                                                   item.danger ? std::optional<QColor>(c.red) : std::nullopt,
                                                   item.danger ? std::optional<QColor>(c.red) : std::nullopt);
            entry.keepIconSlot = true;
            entries << entry;
        }
        QWidget *window = owner->window();
        // The popup is placed in window coordinates, hence the mapping from the global point.
        auto choosing = showThemedPopupMenuAt(window, window->mapFromGlobal(globalPos), std::move(entries));
        co_return co_await std::move(choosing);
    };
}
