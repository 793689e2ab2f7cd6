#pragma once

#include "data/store_platform.h"
#include "resources/widgets/tables/keyword_table/keyword_columns.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/tables/keyword_table/keyword_table_state.h"

#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// What the row painter needs beyond the row: the refresh sets, hover, and the columns shown.
struct KeywordRowLook {
    QSet<QString> waiting;
    QSet<QString> fetching;
    QSet<QString> failed;
    KeywordColumnOptions columns;
    bool hasRetry = false;
    bool canEditRelevance = false;
    int hoveredRow = -1;
    // The row whose (editable) relevance cell is under the pointer.
    int hoveredRelevanceRow = -1;
};

// Paints a whole keyword row: background (selected, hovered, alternate), then every cell of the
// shown columns. Only the rows a view asks for are painted.
class KeywordRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    KeywordRowDelegate(const KeywordTableState *state, const KeywordRowLook *look, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Paints row `visibleIndex` into `rect` (the full width of the list).
    void paintRow(QPainter &p, const QRect &rect, int visibleIndex, bool rightToLeft) const;

    // The boxes of a row's competitor icons and its "more" button, in row coordinates.
    static QList<QRectF> competitorIconRects(const KeywordColumnSpan &span, int iconCount, double rowTop,
                                             bool rightToLeft);
    static int shownIcons(const KeywordRankDisplayRow &row) { return int(std::min<qsizetype>(5, row.competitors().size())); }
    // The compact status badge of a new entry or of a keyword that dropped out, or none.
    static std::optional<pieces::StatusBadgeLook> statusBadge(const KeywordRankDisplayRow &row);
    // Where that badge stands: centred in its cell.
    static QRectF statusBadgeRect(const QRectF &cell, const pieces::StatusBadgeLook &look);

private:
    const KeywordTableState *m_state;
    const KeywordRowLook *m_look;
};

// The colours of the keyword table's bars (relevance: relevanceBandColor).
QColor popularityColor(int value);
QColor difficultyColor(int value);
