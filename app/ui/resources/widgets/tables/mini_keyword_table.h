#pragma once

#include "data/keyword_rank_display_row.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class SettingsSectionTitle;

// A compact, non-interactive list of keyword rows under a section title: keyword (and an optional
// second line and leading element), change, status and rank, with the kit's chip and badges.
// Shows every row it is given; the rows are painted in one widget.
class MiniKeywordTable : public QWidget {
    Q_OBJECT
public:
    // A row's second line, or none; given the row and its position.
    using SubtitleBuilder = std::function<std::optional<QString>(const KeywordRankDisplayRow &, int index)>;
    // Paints a row's leading element (24 px square) into the given box.
    using LeadingPainter = std::function<void(QPainter &, const QRectF &, const KeywordRankDisplayRow &, int index)>;

    explicit MiniKeywordTable(QWidget *parent = nullptr);

    void setData(QString title, QList<KeywordRankDisplayRow> rows, SubtitleBuilder subtitle = {}, LeadingPainter leading = {});

    const QList<KeywordRankDisplayRow> &rows() const { return m_rows; }
    SettingsSectionTitle *titleLabel() const { return m_title; }
    // The height of row i (38, or 42 with a subtitle) and the space under the last row.
    int rowHeight(int i) const;
    int bottomSpace() const;
    std::optional<QString> subtitleOf(int i) const;
    // The tooltip at a point of the rows (in the table's coordinates): a status badge's, or empty.
    QString tooltipAt(QPoint position) const;
    QWidget *rowsWidget() const { return m_table; }

private:
    friend class MiniKeywordRows;
    SettingsSectionTitle *m_title;
    QWidget *m_table;
    QList<KeywordRankDisplayRow> m_rows;
    SubtitleBuilder m_subtitle;
    LeadingPainter m_leading;
};
