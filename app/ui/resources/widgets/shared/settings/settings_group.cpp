/*
 * Stacks row widgets without gaps and paints the card and its dividers behind them. m_rows and the
 * column layout hold the same rows in the same order, so addRow() and setRows() change both
 * together. An event filter on each row notices when it is shown or hidden, and the divider lines
 * are worked out anew from the rows' geometry at each painting.
 */
#include "resources/widgets/shared/settings/settings_group.h"

#include "system/theme/current_theme.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr qreal kRadius = 12;
constexpr qreal kDividerInset = 16;
} // namespace

SettingsGroup::SettingsGroup(QList<QWidget *> children, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    for (QWidget *child : children)
        addRow(child);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void SettingsGroup::addRow(QWidget *child)
{
    m_rows.append(child);
    // The layout also makes the row a child of this group, which is how SettingsRow recognises its
    // card.
    m_column->addWidget(child);
    child->installEventFilter(this);
    update();
}

void SettingsGroup::setRows(const QList<QWidget *> &rows)
{
    if (rows == m_rows)
        return;
    for (QWidget *row : std::as_const(m_rows)) {
        // This neither deletes the row nor changes its parent, so one that is also in the new list
        // can be added again below at its new place.
        m_column->removeWidget(row);
        row->removeEventFilter(this);
    }
    m_rows.clear();
    for (QWidget *row : rows)
        addRow(row);
}

bool SettingsGroup::eventFilter(QObject *watched, QEvent *event)
{
    // A row shown or hidden moves the dividers.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        update();
    // The event is only observed: the base returns false, so the row still receives it.
    return QWidget::eventFilter(watched, event);
}

QList<QLineF> SettingsGroup::dividerLines() const
{
    // Between the rows shown: a hidden row takes its divider with it.
    QList<QLineF> lines;
    bool first = true;
    for (QWidget *row : m_rows) {
        // Asks about the row itself; isVisible() would also be false for every row while a parent
        // is hidden.
        if (row->isHidden())
            continue;
        if (!first) {
            // Three rows 48 high in a card 400 wide, the middle one hidden, give a single line at
            // y 48 from x 16 to 384.
            const qreal y = row->geometry().top();
            lines.append(QLineF(kDividerInset, y, width() - kDividerInset, y));
        }
        first = false;
    }
    return lines;
}

void SettingsGroup::paintEvent(QPaintEvent *)
{
    const bool dark = CurrentTheme::instance().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A group inside another group's row lies on that card already: only its dividers are drawn.
    bool nested = false;
    // Looks through all ancestors, since other widgets may lie between the inner group and the
    // outer one.
    for (QWidget *w = parentWidget(); w && !nested; w = w->parentWidget())
        nested = qobject_cast<SettingsGroup *>(w) != nullptr;
    if (!nested) {
        p.setPen(Qt::NoPen);
        p.setBrush(CurrentTheme::instance().colors().cardBackground);
        p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    }
    p.setPen(QPen(dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10), 0.5));
    for (const QLineF &line : dividerLines())
        p.drawLine(line);
}
