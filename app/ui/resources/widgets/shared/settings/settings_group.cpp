#include "resources/widgets/shared/settings/settings_group.h"

#include "system/theme/current_theme.h"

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
    m_column->addWidget(child);
    update();
}

QList<QLineF> SettingsGroup::dividerLines() const
{
    QList<QLineF> lines;
    for (int i = 1; i < m_rows.size(); ++i) {
        const qreal y = m_rows[i]->geometry().top();
        lines.append(QLineF(kDividerInset, y, width() - kDividerInset, y));
    }
    return lines;
}

void SettingsGroup::paintEvent(QPaintEvent *)
{
    const bool dark = CurrentTheme::instance().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(CurrentTheme::instance().colors().cardBackground);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.setPen(QPen(dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10), 0.5));
    for (const QLineF &line : dividerLines())
        p.drawLine(line);
}
