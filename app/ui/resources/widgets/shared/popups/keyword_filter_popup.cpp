/*
 * Shows a filter panel under an anchor widget, on a layer that covers the window, and edits one
 * FilterState with it. m_current is the single source: each slider movement and the reset build a
 * new state and hand it to change(), which stores it, writes it back to the sliders and texts and
 * then reports it to the caller. The layer paints the panel's background and shadow itself, so it
 * must repaint whenever the panel changes size. Closing happens once and leaves the deletion to
 * the event loop.
 */
#include "resources/widgets/shared/popups/keyword_filter_popup.h"

#include "resources/widgets/shared/box_shadow.h"
#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/popups/glass_slider.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kPanelWidth = KeywordFilterPopupLayer::panelWidth;
constexpr int kMargin = 16;
constexpr qreal kRadius = 12;
const QString kEnDash = QStringLiteral("\u2013");

// The reset link: a refresh icon and "reset_filters".
class ResetLink : public QWidget {
public:
    ResetLink(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(translate(QStringLiteral("reset_filters")));
        setFixedHeight(22);
        // The box is passed as a function because it depends on the current width and on the
        // translated label.
        focus_ring::enable(this, {.box = [this] { return QRectF(content()); }, .radius = 4});
    }

protected:
    // Icon and text, centred.
    QRect content() const
    {
        // Icon 14, gap 6, then the text, with 4 spare on each side. For a text 70 wide in a width
        // of 300 the total is 90, so the box starts at 101 and is 98 wide. paintEvent computes the
        // same sum and must stay in step.
        const int total = 14 + 6 + QFontMetrics(labelFont()).horizontalAdvance(translate(QStringLiteral("reset_filters")));
        return QRect((width() - total) / 2 - 4, 0, total + 8, height());
    }
    QFont labelFont() const
    {
        QFont f = font();
        f.setPixelSize(12);
        return f;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QFont f = labelFont();
        p.setFont(f);
        const QString text = translate(QStringLiteral("reset_filters"));
        const int textWidth = QFontMetrics(f).horizontalAdvance(text);
        const int total = 14 + 6 + textWidth;
        const int left = (width() - total) / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QColor grey = CurrentTheme::instance().colors().textTertiary;
        // From right to left the icon goes to the right of the text, after the same gap of 6.
        const int iconX = rtl ? left + textWidth + 6 : left;
        const int textX = rtl ? left : left + 20;
        paintKitIcon(p, KitIcon::refresh, QRectF(iconX, (height() - 14) / 2.0, 14, 14), grey);
        p.setPen(grey);
        p.drawText(QRect(textX, 0, textWidth + 1, height()), Qt::AlignCenter, text);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            m_onTap();
        else
            QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// Rounds to whole numbers, so 19.6 to 80 reads as 20 to 80 with an en dash between.
QString rangeText(const FilterRange &range)
{
    return QStringLiteral("%1 %2 %3").arg(std::lround(range.start())).arg(kEnDash).arg(std::lround(range.end()));
}

} // namespace

QPoint keywordFilterPopupPosition(const std::optional<QRect> &anchor, int windowWidth)
{
    if (!anchor)
        return QPoint(0, 0);
    // Centres the panel under the anchor, then pushes it inside the side margins. For a panel 300
    // wide, an anchor at 500 with width 40 gives 370; in a window 640 wide that would end at 670,
    // past 624, so it moves to 324.
    int left = int(std::floor(anchor->x() + anchor->width() / 2.0 - kPanelWidth / 2.0));
    if (left + kPanelWidth > windowWidth - kMargin)
        left = windowWidth - kPanelWidth - kMargin;
    // Tested last, so in a window too narrow for both margins the left one wins.
    if (left < kMargin)
        left = kMargin;
    return QPoint(left, anchor->y() + anchor->height() + 4);
}

KeywordFilterPopupLayer::KeywordFilterPopupLayer(QWidget *anchor, FilterState initial,
                                                 std::function<void(const FilterState &)> onChanged, QWidget *window)
    : OverlayLayer(window), m_anchor(anchor), m_current(std::move(initial)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("KeywordFilterPopupLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("KeywordFilterPanel"));
    m_panel->setFixedWidth(kPanelWidth);
    auto *col = new QVBoxLayout(m_panel);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);

    // The order is shared by m_labels, m_values, m_sliders and the colour arrays below: index 0 to
    // 2 are the ranges, 3 is the competitors slider. Reordering one means reordering all.
    const char *keys[4] = {"table_popularity", "table_difficulty", "table_relevance", "filter_min_competitors"};
    for (int i = 0; i < 4; ++i) {
        auto *block = new QVBoxLayout;
        block->setSpacing(4);
        auto *header = new QHBoxLayout;
        m_labels[i] = new QLabel(translate(QString::fromLatin1(keys[i])), m_panel);
        m_labels[i]->setTextFormat(Qt::PlainText);
        QFont lf = m_labels[i]->font();
        lf.setPixelSize(11);
        lf.setWeight(QFont::DemiBold);
        m_labels[i]->setFont(lf);
        m_values[i] = new QLabel(m_panel);
        m_values[i]->setTextFormat(Qt::PlainText);
        m_values[i]->setFont(lf);
        header->addWidget(m_labels[i], 1);
        header->addWidget(m_values[i]);
        block->addLayout(header);
        if (i < 3) {
            const FilterRange range = i == 0 ? m_current.popularity() : i == 1 ? m_current.difficulty() : m_current.relevance();
            // Captures i by value, because the callback runs long after the loop variable is gone.
            m_sliders[i] = new GlassRangeSlider(range.start(), range.end(), 0, 100, 100, [this, i](double s, double e) {
                FilterState::Changes changes;
                (i == 0 ? changes.popularity : i == 1 ? changes.difficulty : changes.relevance) = FilterRange(s, e);
                change(m_current.copyWith(changes));
            }, m_panel);
            block->addWidget(m_sliders[i]);
        } else {
            m_competitors = new GlassSlider(m_current.minCompetitors(), 0, 5, 5, [this](double v) {
                FilterState::Changes changes;
                // Rounds instead of cutting off, so a slider value a hair under 3 still counts as
                // 3.
                changes.minCompetitors = int(std::lround(v));
                change(m_current.copyWith(changes));
            }, m_panel);
            block->addWidget(m_competitors);
        }
        col->addLayout(block);
    }
    // A default state goes through change() like any other, so the sliders move back and the
    // caller hears of it.
    m_reset = new ResetLink([this] { change(FilterState()); }, m_panel);
    col->addWidget(m_reset);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &KeywordFilterPopupLayer::applyColors);
    // Must follow the creation of every slider, label and the reset link, since it uses them all,
    // partly through refreshTexts.
    applyColors();
    refreshTexts();
}

// Runs at construction and on each theme change. Track and halo are the slider's own colour at
// alpha 30 and 20 of 255.
void KeywordFilterPopupLayer::applyColors()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const QColor colours[3] = {c.green, c.orange, c.accent};
    for (int i = 0; i < 3; ++i) {
        QColor inactive = colours[i];
        inactive.setAlpha(30);
        QColor halo = colours[i];
        halo.setAlpha(20);
        m_sliders[i]->setLook({colours[i], inactive, halo, 3});
    }
    QColor inactive = c.teal;
    inactive.setAlpha(30);
    QColor halo = c.teal;
    halo.setAlpha(20);
    m_competitors->setLook({c.teal, inactive, halo, 3});
    for (QLabel *label : m_labels) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, c.textPrimary);
        label->setPalette(pal);
    }
    // The value labels take their colours from the theme too, and those are set there.
    refreshTexts();
    update();
}

void KeywordFilterPopupLayer::refreshTexts()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const FilterRange ranges[3] = {m_current.popularity(), m_current.difficulty(), m_current.relevance()};
    const QColor colours[3] = {c.green, c.orange, c.accent};
    for (int i = 0; i < 3; ++i) {
        m_values[i]->setText(rangeText(ranges[i]));
        QPalette pal = m_values[i]->palette();
        pal.setColor(QPalette::WindowText, colours[i]);
        m_values[i]->setPalette(pal);
    }
    const int n = m_current.minCompetitors();
    // 3 reads as "3+" in teal; 0 means no minimum and shows a grey dash.
    m_values[3]->setText(n >= 1 ? QStringLiteral("%1+").arg(n) : kEnDash);
    QPalette pal = m_values[3]->palette();
    pal.setColor(QPalette::WindowText, n >= 1 ? c.teal : c.textTertiary);
    m_values[3]->setPalette(pal);
    const bool active = m_current.isActive();
    // isVisibleTo asks whether the link would show within its panel, whatever the state of the
    // window. While the panel itself is not yet visible the block runs regardless, so that its
    // first size already fits the link's presence. Later it runs only when the link appears or
    // goes, and the update redraws the box around the new size.
    if (m_reset->isVisibleTo(m_panel) != active || !m_panel->isVisible()) {
        m_reset->setVisible(active);
        m_panel->adjustSize();
        update();
    }
}

// The slider setters do not call back, so writing the values here cannot re-enter this method. The
// caller is told last, when state, sliders and texts already agree.
void KeywordFilterPopupLayer::change(const FilterState &next)
{
    m_current = next;
    // The reset moves the sliders back; a drag leaves them where the pointer put them.
    m_sliders[0]->setValues(next.popularity().start(), next.popularity().end());
    m_sliders[1]->setValues(next.difficulty().start(), next.difficulty().end());
    m_sliders[2]->setValues(next.relevance().start(), next.relevance().end());
    m_competitors->setValue(next.minCompetitors());
    refreshTexts();
    if (m_onChanged) {
        auto callback = m_onChanged;
        callback(m_current);
    }
}

// Runs when the host pushes the layer, before it is shown, and again when the window is resized.
void KeywordFilterPopupLayer::layoutIn(const QSize &windowSize)
{
    OverlayLayer::layoutIn(windowSize);
    std::optional<QRect> anchor;
    // An anchor that is hidden or sits in another window has no usable position here; the panel
    // then goes to the top left corner. The layer fills the window from its origin, so window
    // coordinates are also the layer's.
    if (m_anchor && m_anchor->isVisible() && m_anchor->window() == parentWidget())
        anchor = QRect(m_anchor->mapTo(m_anchor->window(), QPoint(0, 0)), m_anchor->size());
    // The panel needs its final size before it is placed.
    m_panel->adjustSize();
    m_panel->move(keywordFilterPopupPosition(anchor, windowSize.width()));
}

void KeywordFilterPopupLayer::paintEvent(QPaintEvent *)
{
    const bool dark = CurrentTheme::instance().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(m_panel->geometry());
    paintBoxShadow(p, box, kRadius, dark ? QColor(0, 0, 0, 140) : QColor(0, 0, 0, 40), 24, 0, QPointF(0, 8));
    p.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 10), 0.5));
    p.setBrush(dark ? QColor(0xFF3B3B40) : QColor(Qt::white));
    // The inset is half the pen's width of 0.5, which keeps the outline inside the box.
    p.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), kRadius, kRadius);
}

void KeywordFilterPopupLayer::mousePressEvent(QMouseEvent *event)
{
    // Only clicks that miss the panel reach the layer: they close it and go no further.
    event->accept();
    close();
}

void KeywordFilterPopupLayer::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
// Accepting the wheel keeps it from reaching the window under the layer.
void KeywordFilterPopupLayer::wheelEvent(QWheelEvent *event) { event->accept(); }

void KeywordFilterPopupLayer::close()
{
    // Deletion is deferred, so a second request can still arrive before the layer is gone; it must
    // not take the layer out again.
    if (m_closed)
        return;
    m_closed = true;
    removeFromHost();
}

// Returns null only without an anchor. The window owns the layer as its parent, and closing
// deletes it, so a caller must not rely on the pointer after that.
KeywordFilterPopupLayer *showKeywordFilterPopup(QWidget *anchor, const FilterState &initial,
                                                std::function<void(const FilterState &)> onChanged)
{
    OverlayHost *host = OverlayHost::of(anchor);
    if (!host)
        return nullptr;
    auto *layer = new KeywordFilterPopupLayer(anchor, initial, std::move(onChanged), host->window());
    // Set before the push, which lays the layer out and shows it at once.
    layer->setLayoutDirection(anchor->layoutDirection());
    // A change of the window's metrics closes the panel.
    QObject::connect(host, &OverlayHost::metricsChanged, layer, &KeywordFilterPopupLayer::close);
    host->push(layer);
    return layer;
}
