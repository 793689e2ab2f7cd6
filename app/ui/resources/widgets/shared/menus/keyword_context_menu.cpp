#include "resources/widgets/shared/menus/keyword_context_menu.h"

#include "resources/widgets/shared/kit_environment.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

QList<ThemedMenuEntry> keywordContextMenuEntries(const KeywordContextMenuRequest &request, bool canEdit,
                                                 bool canDelete)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QList<ThemedMenuEntry> entries;
    const bool removable = request.canRemove && canDelete;
    if (request.selectedCount <= 1) {
        if (canEdit) {
            entries << (request.pinned
                            ? themedMenuItem(KitIcon::pinFilled, translate("menu_unpin_keyword"), "unpin", true, c.accent)
                            : themedMenuItem(KitIcon::pinOutline, translate("menu_pin_keyword"), "pin", true, c.accent));
        }
        if (canEdit && request.region && request.multiRegion) {
            entries << (request.pinnedInRegion
                            ? themedMenuItem(KitIcon::pinFilled, translate("menu_unpin_keyword_region"), "unpin_country",
                                             true, c.textSecondary)
                            : themedMenuItem(KitIcon::pinOutline, translate("menu_pin_keyword_region"), "pin_country",
                                             true, c.textSecondary));
        }
        if (request.showStats) {
            entries << themedMenuDivider();
            entries << themedMenuItem(KitIcon::barChart, translate("menu_keyword_stats"), "stats", true, c.accent);
        }
        if (removable) {
            entries << themedMenuDivider();
            entries << themedMenuItem(KitIcon::minusCircle, translate("menu_remove_keyword"), "remove", true, c.red, c.red);
            if (request.multiRegion)
                entries << themedMenuItem(KitIcon::bin, translate("menu_remove_keyword_all_regions"), "remove_all", true,
                                          c.red, c.red);
        }
        return entries;
    }
    auto counted = [&](const char *key) {
        return translate(QString::fromLatin1(key)).replace(QStringLiteral("{count}"), QString::number(request.selectedCount));
    };
    if (canEdit) {
        entries << (request.pinned ? themedMenuItem(KitIcon::pinFilled, counted("menu_unpin_keywords"), "unpin", true, c.accent)
                                   : themedMenuItem(KitIcon::pinOutline, counted("menu_pin_keywords"), "pin", true, c.accent));
    }
    if (removable) {
        entries << themedMenuDivider();
        entries << themedMenuItem(KitIcon::minusCircle, counted("menu_remove_keywords"), "remove", true, c.red, c.red);
        if (request.multiRegion)
            entries << themedMenuItem(KitIcon::bin, counted("menu_remove_keywords_all_regions"), "remove_all", true, c.red,
                                      c.red);
    }
    return entries;
}

QCoro::Task<std::optional<QString>> showKeywordContextMenu(QWidget *context, KeywordContextMenuRequest request)
{
    const KitEnvironment &env = KitEnvironment::current();
    // The rights of this moment: read once, when the menu opens.
    const QList<ThemedMenuEntry> entries = keywordContextMenuEntries(request, env.canEdit(), env.canDelete());
    return showThemedPopupMenuAt(context, request.position, entries);
}
