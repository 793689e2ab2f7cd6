#pragma once

#include "routes/main/sidebar/sidebar_list_view.h"
#include "routes/main/sidebar/sidebar_rows.h"

#include <QStyledItemDelegate>

constexpr int kSide = 10;     // the rows' inset from the list's edges
constexpr int kIndent = 16;   // applications inside a folder
constexpr int kLineRoom = 14; // an open drop line: 6 above, the 2 high line, 6 below
constexpr int kEndZoneRest = 8;

// A row's height without its drop lines.
int heightOf(const SidebarRow &row);
// The room the drop lines of a row take above and below its tile, by how far they are open.
int lineRoom(double open);

// Paints the sidebar list's rows (category headers, folders, applications and the drop zones at
// the categories' ends) and gives the geometry the list's tooltips and drag image use.
class SidebarRowDelegate : public QStyledItemDelegate {
public:
    explicit SidebarRowDelegate(SidebarListView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index) override;

    // The tile's parts, for painting and for tooltips.
    struct TileParts {
        QRectF text;
        QRectF platform;
    };
    static TileParts applicationParts(const QRect &tile, const SidebarRow &row, Qt::LayoutDirection dir);
    static QRectF headerText(const QRect &rect, Qt::LayoutDirection dir);
    static QRectF folderText(const QRect &rect, const SidebarRow &row, Qt::LayoutDirection dir, const QFont &font);
    static QFont headerFont(const QFont &base);
    static QFont nameFont(const QFont &base, bool selected = false);

    static void paintRow(QPainter &p, const QRect &rect, const SidebarRow &row, Qt::LayoutDirection dir, bool hovered,
                         const SidebarListView::DropHover &drop, const QFont &baseFont, bool showButton = false,
                         SidebarListView::LineOpen lines = {});

private:
    SidebarListView *m_view;
};
