/*
 * Measures and paints a small box of text rows that floats over a chart. setLines splits the lines
 * into rows, stores each row's height and resizes the box; paintEvent then walks the same rows
 * with the same paddings, so the two must agree on how a row is measured. showAt moves the box
 * from the chart into the chart's window, and the event filter on the chart hides it again.
 */
#include "resources/widgets/shared/chart_tooltip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

ChartTooltip::ChartTooltip(QWidget *chart, Look look) : QWidget(chart), m_look(std::move(look)), m_chart(chart)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    // Hidden with the chart, and gone with it, also once laid in the window.
    if (chart) {
        chart->installEventFilter(this);
        // Once showAt has made the window the parent, the chart no longer deletes the box as its
        // child, so this connection does.
        connect(chart, &QObject::destroyed, this, &QObject::deleteLater);
    }
}

ChartTooltip::~ChartTooltip()
{
    if (m_chart)
        m_chart->removeEventFilter(this);
}

bool ChartTooltip::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only watched: the base class result is returned, so the chart still gets its
    // own Hide and Leave.
    if (watched == m_chart && (event->type() == QEvent::Hide || event->type() == QEvent::Leave))
        hide();
    return QWidget::eventFilter(watched, event);
}

QSize ChartTooltip::setLines(QList<Line> lines)
{
    m_lines = std::move(lines);
    m_rows.clear();
    int textWidth = 0;
    int height = 2 * m_look.endPadding;
    for (const Line &line : m_lines) {
        // Empty parts are kept, so an empty text or a trailing "\n" still takes up a blank row.
        const QStringList parts = line.text.split(u'\n');
        for (int i = 0; i < parts.size(); ++i) {
            // The lead stands before the line's first row.
            Row row{i == 0 ? line.lead : QString(), parts.at(i), line.color, line.font, line.leadFont, 0};
            const QFontMetrics fm(row.font);
            const QFontMetrics lm(row.leadFont);
            row.height = m_look.rowHeight > 0 ? m_look.rowHeight
                                              : std::max(fm.lineSpacing(), row.lead.isEmpty() ? 0 : lm.lineSpacing());
            // The drawn width, rounded up: a box cut to the advance alone can cut the last glyph.
            const int lead = row.lead.isEmpty() ? 0 : lm.horizontalAdvance(row.lead);
            textWidth = std::max({textWidth, lead + fm.horizontalAdvance(row.text), lead + fm.boundingRect(row.text).width() + 1});
            height += row.height;
            m_rows.append(row);
        }
    }
    // With the default look, a 70 px text gives 70 + 32 = 102 px, while a 100 px text would need
    // 132 and is capped at 120; paintEvent elides what no longer fits.
    const QSize size(std::min(m_look.maxWidth, textWidth + 2 * m_look.sidePadding), height);
    resize(size);
    update();
    return size;
}

void ChartTooltip::showAt(QPoint topLeft)
{
    QWidget *window = m_chart ? m_chart->window() : nullptr;
    if (window && parentWidget() != window) {
        // Must come before move() and show(): setParent hides the widget, and topLeft is meant in
        // the window's coordinates, not the chart's.
        setParent(window);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    move(topLeft);
    raise();
    show();
    update();
}

QStringList ChartTooltip::texts() const
{
    QStringList out;
    for (const Line &line : m_lines)
        out << line.lead + line.text;
    return out;
}

void ChartTooltip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.5 px pen, so the frame's outer edge stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    if (m_look.border)
        p.setPen(QPen(m_look.border(), 0.5));
    else
        p.setPen(Qt::NoPen);
    p.setBrush(m_look.fill ? m_look.fill() : QColor(Qt::transparent));
    p.drawRoundedRect(box, m_look.radius, m_look.radius);
    const int inner = width() - 2 * m_look.sidePadding;
    int y = m_look.endPadding;
    for (const Row &row : m_rows) {
        const QFontMetrics fm(row.font);
        const QFontMetrics lm(row.leadFont);
        const int lead = row.lead.isEmpty() ? 0 : lm.horizontalAdvance(row.lead);
        // The lead keeps its full width; only the text gives way when the row is too wide.
        const QString text = fm.elidedText(row.text, Qt::ElideRight, std::max(0, inner - lead));
        const int used = lead + fm.horizontalAdvance(text);
        int x = m_look.sidePadding;
        // Lead and text are centred as one piece: with 88 px inside and 50 used, the row starts 19
        // px after the padding. Without AlignHCenter rows start at the left padding.
        if (m_look.alignment & Qt::AlignHCenter)
            x += std::max(0, (inner - used) / 2);
        p.setPen(row.color);
        if (lead > 0) {
            p.setFont(row.leadFont);
            p.drawText(QRect(x, y, lead + 1, row.height), Qt::AlignVCenter | Qt::AlignLeft, row.lead);
        }
        p.setFont(row.font);
        p.drawText(QRect(x + lead, y, inner - lead + 1, row.height), Qt::AlignVCenter | Qt::AlignLeft, text);
        y += row.height;
    }
}
