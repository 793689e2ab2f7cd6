/*
 * Paints three small display widgets with QPainter: a headline card, a bar with its number and a
 * two-column grid of labelled values. Setters store the new data and schedule a repaint, and call
 * updateGeometry where the data changes the size. Theme colours are read at paint time, so the
 * theme's changed signal only has to trigger update(). The grid measures and paints through the
 * same row walk, which keeps its height and its drawing in agreement.
 */
#include "resources/widgets/pieces/metric_pieces.h"

#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/text_direction.h"
#include "system/theme/current_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr double kPadding = 16;
constexpr double kLabelColumn = 100;
constexpr double kCellGap = 16;
constexpr double kRowGap = 6;

QFont titleFont()
{
    QFont f = pieces::font(11, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}

QString elided(const QString &text, const QFont &f, double width)
{
    const QFontMetricsF fm(f);
    return fm.horizontalAdvance(text) > width ? fm.elidedText(text, Qt::ElideRight, width) : text;
}

// Lays text out in at most maxLines lines of the width, the last cut with an ellipsis; draws it
// when a painter is given. Returns the height used.
double drawWrapped(QPainter *p, const QRectF &box, const QString &text, const QFont &f, const QColor &color,
                   int maxLines, Qt::LayoutDirection direction)
{
    const QFontMetricsF fm(f);
    QTextLayout layout(text, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The lines break in the text's own direction; `direction` (the layout's) only aligns them.
    option.setTextDirection(textDirectionOf(text));
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<QString, double>> lines;
    double y = 0;
    while (int(lines.size()) < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        QString part = text.mid(line.textStart(), line.textLength());
        // On the last allowed line with text left over, everything from that line's start is
        // joined into one line and elided. With maxLines 2 and text enough for three lines, the
        // second shows its own words, then the ellipsis.
        if (int(lines.size()) == maxLines - 1 && line.textStart() + line.textLength() < text.size())
            part = fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, box.width());
        lines.append({part.trimmed(), y});
        y += fm.lineSpacing();
    }
    layout.endLayout();
    if (p) {
        p->setFont(f);
        p->setPen(color);
        // AlignAbsolute stops Qt from swapping left and right in a right-to-left layout; the side
        // is already chosen here.
        const Qt::Alignment align = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        for (const auto &[part, top] : lines)
            drawDirectedText(p, QRectF(box.left(), box.top() + top, box.width(), fm.lineSpacing()),
                             int(align | Qt::AlignVCenter) | Qt::TextSingleLine, part);
    }
    return lines.isEmpty() ? fm.lineSpacing() : y;
}

} // namespace

// ---- MetricCard ----

MetricCard::MetricCard(const QString &title, const QString &value, const std::optional<QString> &subtitle,
                       const std::optional<QColor> &valueColor, QWidget *parent)
    : QWidget(parent), m_title(title), m_value(value), m_subtitle(subtitle), m_valueColor(valueColor)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

MetricCard::MetricCard(const QString &title, const QString &value, ColorRole valueRole, QWidget *parent)
    : MetricCard(title, value, std::nullopt, std::nullopt, parent)
{
    // Set in the body because a delegating constructor can't also initialise members. In
    // paintEvent the role wins over a fixed value colour.
    m_valueRole = valueRole;
}

void MetricCard::setValue(const QString &value, const std::optional<QString> &subtitle)
{
    // Leaving out the subtitle clears the old one. The size hint depends on the fonts alone, so a
    // repaint is enough.
    m_value = value;
    m_subtitle = subtitle;
    update();
}

QSize MetricCard::sizeHint() const
{
    // Mirrors paintEvent: padding above and below, the title line, a gap of 8 and the value line.
    // Changing one without the other would cut the value or leave spare room.
    const double h = kPadding * 2 + QFontMetricsF(titleFont()).height() + 8
                     + QFontMetricsF(pieces::font(28, QFont::Bold)).height();
    return QSize(200, int(std::ceil(h)));
}

QSize MetricCard::minimumSizeHint() const { return QSize(80, sizeHint().height()); }

void MetricCard::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.cardBackground);
    p.drawRoundedRect(QRectF(rect()), 12, 12);

    const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const Qt::Alignment lead = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const QFont tf = titleFont();
    const double titleH = QFontMetricsF(tf).height();
    p.setFont(tf);
    p.setPen(c.textTertiary);
    // In the title's own direction: a "#1–5" keeps its order and a Latin title its "…" at its end
    // in a right-to-left layout.
    drawDirectedText(&p, QRectF(inner.left(), inner.top(), inner.width(), titleH),
                     int(lead | Qt::AlignVCenter) | Qt::TextSingleLine, elided(m_title.toUpper(), tf, inner.width()));

    // The value and the subtitle share one row on a common baseline.
    const QFont vf = pieces::font(28, QFont::Bold);
    const QFont sf = pieces::font(13);
    const QFontMetricsF vm(vf), sm(sf);
    const double rowTop = inner.top() + titleH + 8;
    const double baseline = rowTop + vm.ascent();
    const bool hasSubtitle = m_subtitle && !m_subtitle->isEmpty();
    const double valueNatural = vm.horizontalAdvance(m_value);
    const double subNatural = hasSubtitle ? sm.horizontalAdvance(*m_subtitle) : 0;
    double valueW = std::min(valueNatural, inner.width());
    double subW = 0;
    if (hasSubtitle) {
        // The 6 is the gap between value and subtitle. With 206 inside, room is 200; a value
        // wanting 300 and a subtitle wanting 100 are scaled by 0.5 to 150 and 50.
        const double room = inner.width() - 6;
        if (valueNatural + subNatural > room) {
            // Both shrink, each in proportion to what it asks for.
            const double scale = room / (valueNatural + subNatural);
            valueW = std::max(0.0, valueNatural * scale);
            subW = std::max(0.0, room - valueW);
        } else {
            subW = subNatural;
        }
    }
    const QString valueText = elided(m_value, vf, valueW);
    p.setFont(vf);
    // The role is a pointer to a member of the theme's colours, applied to the palette in force
    // now; without one comes the fixed colour, then the primary text colour.
    p.setPen(m_valueRole ? c.*m_valueRole : m_valueColor.value_or(c.textPrimary));
    // Measured again after eliding: the text drawn can be narrower than its share, and the
    // subtitle must sit right beside it rather than at the share's edge.
    const double shownValueW = vm.horizontalAdvance(valueText);
    const double valueX = rtl ? inner.right() - shownValueW : inner.left();
    p.drawText(QPointF(valueX, baseline), valueText);
    if (hasSubtitle && subW > 0) {
        const QString subText = elided(*m_subtitle, sf, subW);
        const double shownSubW = sm.horizontalAdvance(subText);
        const double subX = rtl ? valueX - 6 - shownSubW : valueX + shownValueW + 6;
        p.setFont(sf);
        p.setPen(c.textTertiary);
        p.drawText(QPointF(subX, baseline), subText);
    }
}

// ---- StatBar ----

StatBar::StatBar(int value, const QColor &color, QWidget *parent) : QWidget(parent), m_value(value), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void StatBar::setValue(int value)
{
    m_value = value;
    // The bar's width follows its value through statBarWidth, so the layout has to ask for the
    // hint again; setColor leaves the size alone.
    updateGeometry();
    update();
}

void StatBar::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize StatBar::sizeHint() const { return QSize(int(std::ceil(pieces::statBarWidth(m_value))), 20); }

void StatBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    pieces::paintStatBar(p, QRectF(rect()), m_value, m_color, layoutDirection());
}

// ---- MetadataGrid ----

MetadataGrid::MetadataGrid(const QList<MetadataItem> &items, QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    setItems(items);
}

void MetadataGrid::setItems(const QList<MetadataItem> &items)
{
    m_items = items;
    // With nothing to show the grid takes no room in its layout.
    const bool empty = rowsOf(items).isEmpty();
    if (empty) {
        setVisible(false);
        m_hiddenWhileEmpty = true;
    } else if (m_hiddenWhileEmpty) {
        // Only a grid that hid itself is shown again here. One hidden by its owner while it had
        // items stays hidden when others with values replace them, and a new grid without a parent
        // doesn't pop up as a window.
        m_hiddenWhileEmpty = false;
        setVisible(true);
    }
    updateGeometry();
    update();
}

QList<std::pair<MetadataItem, std::optional<MetadataItem>>> MetadataGrid::rowsOf(const QList<MetadataItem> &items)
{
    QList<MetadataItem> shown;
    for (const MetadataItem &item : items) {
        if (!item.value.isEmpty())
            shown.append(item);
    }
    QList<std::pair<MetadataItem, std::optional<MetadataItem>>> rows;
    // Pairs are formed after the filter, so an empty value leaves no hole: the values A, empty, B,
    // C give the rows A+B and C alone.
    for (qsizetype i = 0; i < shown.size(); i += 2)
        rows.append({shown[i], i + 1 < shown.size() ? std::optional<MetadataItem>(shown[i + 1]) : std::nullopt});
    return rows;
}

// Returns the height of all rows, the gap after the last one included; a null painter measures
// only.
int MetadataGrid::layoutRows(int width, QPainter *painter) const
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const Qt::LayoutDirection dir = layoutDirection();
    const bool rtl = dir == Qt::RightToLeft;
    const QFont f = pieces::font(11);
    const double cellW = std::max(0.0, (width - kCellGap) / 2.0);
    double y = 0;
    for (const auto &[first, second] : rowsOf(m_items)) {
        double rowH = 0;
        for (int column = 0; column < 2; ++column) {
            const std::optional<MetadataItem> item = column == 0 ? std::optional<MetadataItem>(first) : second;
            if (!item)
                continue;
            // At width 400 a cell is 192 wide and the second starts at 208. Right to left, the
            // first moves to 400 - 0 - 192 = 208 and the second to 400 - 208 - 192 = 0.
            double cellX = column == 0 ? 0 : cellW + kCellGap;
            if (rtl)
                cellX = width - cellX - cellW;
            // Labels get their column first: at width 200 a cell is 92 wide, the label takes it
            // all, and the value, left with 0, isn't drawn.
            const double labelW = std::min(kLabelColumn, cellW);
            const double valueW = std::max(0.0, cellW - labelW);
            // The height of 1000 has no effect: drawWrapped reads only the left, top and width of
            // its box.
            const QRectF labelBox(rtl ? cellX + cellW - labelW : cellX, y, labelW, 1000);
            const QRectF valueBox(rtl ? cellX : cellX + labelW, y, valueW, 1000);
            const double lh = drawWrapped(painter, labelBox, item->label, f, c.textTertiary, 2, dir);
            const double vh = valueW > 0 ? drawWrapped(painter, valueBox, item->value, f, c.textPrimary, 2, dir) : 0;
            rowH = std::max({rowH, lh, vh});
        }
        y += rowH + kRowGap;
    }
    return int(std::ceil(y));
}

int MetadataGrid::heightForWidth(int width) const { return layoutRows(width, nullptr); }

QSize MetadataGrid::sizeHint() const { return QSize(400, heightForWidth(400)); }

void MetadataGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    layoutRows(width(), &p);
}
