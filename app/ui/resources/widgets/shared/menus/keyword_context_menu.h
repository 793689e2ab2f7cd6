#pragma once

#include "resources/widgets/shared/menus/themed_popup_menu.h"

#include <QPoint>

// What the keyword table knows about the rows a context menu acts on.
struct KeywordContextMenuRequest {
    bool multiRegion = false;    // the application tracks keywords in two or more countries
    bool pinned = false;         // pinned in all countries (several rows: every one is)
    bool pinnedInRegion = false; // pinned in the selected country
    QPoint position;             // window position of the secondary click
    std::optional<QString> region; // the country the table shows; none for all countries
    bool canRemove = false;      // the table offers removal
    bool showStats = false;      // offer the statistics item
    int selectedCount = 1;       // rows the menu acts on
};

// The menu's entries for the given rows and rights. Values: "pin", "unpin", "pin_country",
// "unpin_country", "stats", "remove", "remove_all".
QList<ThemedMenuEntry> keywordContextMenuEntries(const KeywordContextMenuRequest &request, bool canEdit,
                                                 bool canDelete);

// Builds the menu with the rights of this moment and opens it at the request's position;
// completes with the chosen value, or with nothing at once when no entry applies.
QCoro::Task<std::optional<QString>> showKeywordContextMenu(QWidget *context, KeywordContextMenuRequest request);
