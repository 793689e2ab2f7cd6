#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

// The box that names the values under the pointer on a chart: rows of text in a rounded box, laid
// in the chart's window over everything (so it may leave the chart), taking no mouse input. It
// goes with the chart that made it, wherever it was laid.
class ChartTooltip : public QWidget {
    Q_OBJECT
public:
    // One row: an optional lead in its own font, then the text, both in the row's colour; a "\n"
    // in the text starts another row in the same look.
    struct Line {
        QString text;
        QColor color;
        QFont font;
        QString lead;
        QFont leadFont;
    };
    // The box: colours read when it is drawn, so it follows the theme.
    struct Look {
        std::function<QColor()> fill;
        std::function<QColor()> border; // none: no frame
        double radius = 4;
        int sidePadding = 16;
        int endPadding = 8; // above the first row and under the last
        int maxWidth = 120;
        int rowHeight = 0; // 0: each row's font line spacing
        Qt::Alignment alignment = Qt::AlignHCenter;
    };

    ChartTooltip(QWidget *chart, Look look);
    ~ChartTooltip() override;

    // The rows to show; gives the box's size for them.
    QSize setLines(QList<Line> lines);
    // Shows the box with its top-left corner at `topLeft` of the chart's window.
    void showAt(QPoint topLeft);
    // The rows' texts as given (the lead and the text of each line).
    QStringList texts() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row {
        QString lead;
        QString text;
        QColor color;
        QFont font;
        QFont leadFont;
        int height = 0;
    };

    Look m_look;
    QPointer<QWidget> m_chart;
    QList<Line> m_lines;
    QList<Row> m_rows;
};
