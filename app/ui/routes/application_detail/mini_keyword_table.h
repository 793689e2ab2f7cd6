#pragma once

#include "data/keyword_rank_display_row.h"

#include <QWidget>

#include <functional>
#include <optional>

// A compact, non-interactive list of keyword rows under a caption: keyword (and an optional
// second line), change, status and rank. Shows every row it is given, painted in one widget.
class MiniKeywordTable : public QWidget {
    Q_OBJECT
public:
    using SubtitleBuilder = std::function<std::optional<QString>(const KeywordRankDisplayRow &)>;
    // Paints a leading element (24 px wide) for a row into the given box.
    using LeadingPainter = std::function<void(QPainter &, const QRectF &, const KeywordRankDisplayRow &)>;

    explicit MiniKeywordTable(QWidget *parent = nullptr);

    void setData(QString title, QList<KeywordRankDisplayRow> rows, SubtitleBuilder subtitle = {}, LeadingPainter leading = {});

    const QList<KeywordRankDisplayRow> &rows() const { return m_rows; }
    // The height of row i (38, or 42 with a subtitle) and the space under the last row.
    int rowHeight(int i) const;
    int bottomSpace() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(200, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QList<KeywordRankDisplayRow> m_rows;
    SubtitleBuilder m_subtitle;
    LeadingPainter m_leading;
};
