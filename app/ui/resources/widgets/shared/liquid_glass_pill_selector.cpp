/*
 * Lays out a row of tabs inside a capsule track and highlights the one whose value matches the
 * current selection. A release or key press on a tab runs its closure, which hands the option's
 * value to the change callback; the caller then answers with setSelected, which reports nothing
 * back, so the two cannot loop. Options and tabs are paired by index, so a change of options has
 * to go through rebuild.
 */
#include "resources/widgets/shared/liquid_glass_pill_selector.h"

#include "resources/widgets/shared/focus_ring.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// 30 is the tab height of 26 plus the row's margins of 2 above and below.
constexpr int kHeight = 30;
constexpr int kTabHeight = 26;
constexpr int kTabPadding = 12;
} // namespace

PillTab::PillTab(const QString &label, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_label(label), m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    focus_ring::enable(this, {.radius = -1, .inside = true});
}

QFont PillTab::labelFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(m_selected ? QFont::Medium : QFont::Normal);
    return f;
}

QSize PillTab::sizeHint() const
{
    // Sized for the selected weight so the row does not shift when the selection moves.
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    // A label 40 wide gives 40 + 24 + 1 = 65.
    return QSize(QFontMetrics(f).horizontalAdvance(m_label) + 2 * kTabPadding + 1, kTabHeight);
}

void PillTab::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QColor PillTab::fillColor() const
{
    const bool dark = CurrentTheme::instance().isDark();
    if (m_selected)
        return dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 20);
    if (m_hover)
        return dark ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 8);
    return Qt::transparent;
}

void PillTab::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setFont(labelFont());
    p.setPen(m_selected ? c.textPrimary : c.textSecondary);
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

void PillTab::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void PillTab::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

// A release after the pointer was dragged off the tab does nothing. The callback may delete this
// tab, and its stored function with it, so the call runs on a local copy and no member is touched
// afterwards.
void PillTab::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        auto tap = m_onTap; // the caller may rebuild the selector
        tap();
    }
}

void PillTab::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onTap) {
        auto tap = m_onTap;
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

LiquidGlassPillSelector::LiquidGlassPillSelector(QList<GlassOption> options, QVariant selected,
                                                 std::function<void(const QVariant &)> onChanged, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_selected(std::move(selected)), m_onChanged(std::move(onChanged))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(2, 2, 2, 2);
    m_row->setSpacing(0);
    // The selector takes its size from the row, so it grows or shrinks when the tabs are replaced.
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    // Repainting the selector also repaints the tabs lying over it, so they need no connection of
    // their own.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    rebuild();
}

void LiquidGlassPillSelector::rebuild()
{
    // The tabs are deleted at once and drop out of the layout by themselves; pointers obtained
    // earlier from tabs() are dead after this.
    qDeleteAll(m_tabs);
    m_tabs.clear();
    for (const GlassOption &option : m_options) {
        const QVariant value = option.first;
        auto *tab = new PillTab(option.second, [this, value] {
            if (m_onChanged) {
                // Copied because the callback may replace m_onChanged or rebuild the tabs while it
                // is running.
                auto callback = m_onChanged;
                callback(value);
            }
        }, this);
        // An invalid selection highlights no tab, not even one whose own value is invalid.
        tab->setSelected(m_selected.isValid() && value == m_selected);
        m_row->addWidget(tab);
        m_tabs.append(tab);
    }
    setFixedHeight(kHeight);
}

// The selection is kept: if its value is among the new options that tab is highlighted, otherwise
// none is.
void LiquidGlassPillSelector::setOptions(QList<GlassOption> options)
{
    m_options = std::move(options);
    rebuild();
}

void LiquidGlassPillSelector::setSelected(const QVariant &selected)
{
    m_selected = selected;
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setSelected(selected.isValid() && m_options[i].first == selected);
}

void LiquidGlassPillSelector::paintEvent(QPaintEvent *)
{
    const bool dark = CurrentTheme::instance().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15), 0.5));
    p.setBrush(dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10));
    // The inset is half the 0.5 pen, which keeps the stroke inside the widget.
    const QRectF track = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
}
