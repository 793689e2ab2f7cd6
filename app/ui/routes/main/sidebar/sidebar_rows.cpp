/*
 * Turns the application and folder lists into the flat sequence of rows the sidebar shows, and
 * lets two such sequences be compared. Applications are first sorted into groups by folder and by
 * category; the rows are then laid out category by category from those groups, so the input order
 * decides the order inside each group. The key tells which item a row stands for, the look
 * comparison whether that item would be drawn differently. Finished rows hold values, not
 * references to the input lists.
 */
#include "routes/main/sidebar/sidebar_rows.h"

#include <QHash>

// The prefix keeps the kinds apart: a folder and an application that both have the id 7 give f:7
// and a:7, and a header differs from its category's end zone by the prefix alone. An application's
// key leaves out its folder, so it survives a move to another group.
QString SidebarRow::key() const
{
    switch (kind) {
    case header:
        return QStringLiteral("h:") + category;
    case folder:
        return QStringLiteral("f:") + folderValue.id();
    case application:
        return QStringLiteral("a:") + applicationValue.id();
    case endZone:
        return QStringLiteral("e:") + category;
    }
    return QString();
}

// Fields shared by the kinds are compared first, then just the values the row's own kind fills in.
// The index counts as part of the look: an application that moved from position 2 to 3 differs
// even if its name and icon are unchanged.
bool SidebarRow::sameLook(const SidebarRow &other) const
{
    if (kind != other.kind || category != other.category || index != other.index || count != other.count
        || indented != other.indented || selected != other.selected || folderId != other.folderId) {
        return false;
    }
    if (kind == folder) {
        return folderValue.name() == other.folderValue.name() && folderValue.isExpanded() == other.folderValue.isExpanded();
    }
    if (kind == application) {
        const Application &a = applicationValue;
        const Application &b = other.applicationValue;
        return a.appName() == b.appName() && a.iconUrl() == b.iconUrl() && a.platform() == b.platform()
            && a.gradientStart() == b.gradientStart() && a.gradientEnd() == b.gradientEnd();
    }
    return true;
}

// Compares two yes/no answers, not the categories themselves. A move between two different
// categories that are both not research passes, because false equals false; research onto research
// passes as well, and a mixed pair is refused.
bool researchRuleAllows(const QString &applicationCategory, const QString &targetCategory)
{
    const bool research = applicationCategory == QLatin1String("research");
    const bool target = targetCategory == QLatin1String("research");
    return research == target;
}

QList<SidebarRow> buildSidebarRows(const QList<Application> &applications, const QList<Folder> &folders,
                                   const std::optional<QString> &selectedId)
{
    // Group once: category -> its applications, folder id -> its applications (list order kept).
    // An application whose folder is gone, or belongs to another category, is listed without a
    // folder rather than not at all.
    QHash<QString, QString> folderCategory;
    for (const Folder &folder : folders) {
        folderCategory.insert(folder.id(), folder.category());
    }
    // The groups point into the applications list, which must stay unchanged until the rows are
    // built.
    QHash<QString, QList<const Application *>> unfoldered;
    QHash<QString, QList<const Application *>> byFolder;
    for (const Application &application : applications) {
        // For an unknown folder id value() gives an empty string, which matches no named category,
        // so the application falls through to the unfoldered group.
        if (application.folderId() && folderCategory.value(*application.folderId()) == application.category()) {
            byFolder[*application.folderId()].append(&application);
        } else {
            unfoldered[application.category()].append(&application);
        }
    }
    QList<SidebarRow> rows;
    // Just a starting capacity; the list still grows if headers and end zones need more.
    rows.reserve(applications.size() + folders.size() + 8);
    auto applicationRow = [&selectedId](const Application &application, int index, const std::optional<QString> &folderId,
                                        const QString &category) {
        SidebarRow row;
        row.kind = SidebarRow::application;
        row.category = category;
        row.folderId = folderId;
        row.applicationValue = application;
        row.index = index;
        row.indented = folderId.has_value();
        // The optional is tested before it is read, so without a selection no row is marked.
        row.selected = selectedId && application.id() == *selectedId;
        return row;
    };
    // This list decides which categories appear and in what order. A category without applications
    // still gets its header and end zone.
    for (const QString &category : applicationCategories()) {
        SidebarRow header;
        header.kind = SidebarRow::header;
        header.category = category;
        rows.append(header);
        for (const Folder &folder : folders) {
            if (folder.category() != category) {
                continue;
            }
            const QList<const Application *> inside = byFolder.value(folder.id());
            SidebarRow row;
            row.kind = SidebarRow::folder;
            row.category = category;
            row.folderId = folder.id();
            row.folderValue = folder;
            // Counted whether or not the folder is expanded, so a collapsed folder still knows how
            // many applications it hides.
            row.count = int(inside.size());
            rows.append(row);
            if (folder.isExpanded()) {
                int index = 0;
                for (const Application *application : inside) {
                    rows.append(applicationRow(*application, index++, folder.id(), category));
                }
            }
        }
        const QList<const Application *> loose = unfoldered.value(category);
        // Positions restart in each group: a folder with 2 applications followed by 3 loose ones
        // gives 0, 1 and then 0, 1, 2. The end zone's count is then 3, the position just after the
        // last loose row.
        int index = 0;
        for (const Application *application : loose) {
            rows.append(applicationRow(*application, index++, std::nullopt, category));
        }
        SidebarRow end;
        end.kind = SidebarRow::endZone;
        end.category = category;
        end.count = int(loose.size());
        rows.append(end);
    }
    return rows;
}
