#pragma once

#include "data/application.h"
#include "data/application_categories.h"
#include "data/folder.h"

#include <QList>
#include <QString>

#include <optional>

// One row of the sidebar's application list, as a value: what it shows and where a drop on it
// goes. The list is rebuilt from these values; rows with the same key keep their place.
struct SidebarRow {
    enum Kind { header, folder, application, endZone };
    Kind kind = header;
    QString category;
    // folder rows: the folder; application rows inside a folder: its folder's id.
    std::optional<QString> folderId;
    Folder folderValue;          // folder rows
    Application applicationValue; // application rows
    int index = 0;               // application rows: position in their group as shown
    int count = 0;               // folder rows: matching applications; end zones: unfoldered rows
    bool indented = false;       // application rows inside a folder
    bool selected = false;

    // Identifies the row across rebuilds.
    QString key() const;
    bool sameLook(const SidebarRow &other) const;
};


// The rows of the list: per category its header, its folders (with their applications when
// expanded), its applications without a folder, and its end zone.
QList<SidebarRow> buildSidebarRows(const QList<Application> &applications, const QList<Folder> &folders,
                                   const std::optional<QString> &selectedId);

// Whether an application may be dropped on a target of the category: research entries go only
// among research entries, and nothing else goes there.
bool researchRuleAllows(const QString &applicationCategory, const QString &targetCategory);
