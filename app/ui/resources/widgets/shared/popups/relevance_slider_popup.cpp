/*
 * Shows a small card with a slider and its rounded number above a window and hands each new score
 * to a callback. showRelevanceSlider() reads the cell's box in window coordinates, builds the
 * layer, pushes it onto the window's overlay host and focuses the slider. From then on a movement
 * goes through moved(), which keeps the exact value, refreshes the colours and reports the rounded
 * one. Closing drops the callback before the layer leaves its host.
 */
#include "resources/widgets/shared/popups/relevance_slider_popup.h"

#include "resources/widgets/shared/box_shadow.h"
#include "resources/widgets/shared/popups/glass_slider.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

QColor relevanceBandColor(int value)
{
    if (value <= 0)
        return QColor(0xFF606060);
    if (value < 40)
        return QColor(0xFFFF9F0A);
    if (value < 70)
        return QColor(0xFFFFD60A);
    return QColor(0xFF00BFA5);
}

QPoint relevanceCardPosition(const QRect &cell, int windowWidth)
{
    const int w = RelevanceSliderLayer::cardSize.width();
    // A cell at x 300, 110 wide, in a window 1000 wide gives 300 + 55 - 100 = 255, well inside the
    // limits 8 and 792.
    int left = int(std::floor(cell.x() + cell.width() / 2.0 - w / 2.0));
    // In a window narrower than 216 the right limit would fall below 8, and std::clamp requires
    // its limits in order; the inner max lifts it to 8, so the left margin wins.
    left = std::clamp(left, 8, std::max(8, windowWidth - w - 8));
    return QPoint(left, cell.y() + cell.height() + 4);
}

// m_reported starts at the opening value, so a first movement that still rounds to it reports
// nothing.
RelevanceSliderLayer::RelevanceSliderLayer(int initial, QRect cell, std::function<void(int)> report, QWidget *window)
    : OverlayLayer(window), m_value(initial), m_reported(initial), m_cell(cell), m_report(std::move(report))
{
    setObjectName(QStringLiteral("RelevanceSliderLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_card = new QWidget(this);
    m_card->setFixedSize(cardSize);
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(4);
    m_slider = new GlassSlider(initial, 0, 100, 0, [this](double v) { moved(v); }, m_card);
    row->addWidget(m_slider, 1);
    m_number = new QLabel(m_card);
    m_number->setFixedWidth(28);
    m_number->setAlignment(Qt::AlignCenter);
    QFont f = m_number->font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    m_number->setFont(f);
    row->addWidget(m_number);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &RelevanceSliderLayer::applyColors);
    // Uses both m_slider and m_number, so it has to come after they are built.
    applyColors();
}

void RelevanceSliderLayer::applyColors()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    // Number and band come from the same rounded value, so they agree at the borders: 39.4 shows
    // 39 in orange, 39.6 shows 40 in yellow.
    const int rounded = int(std::lround(m_value));
    const QColor band = relevanceBandColor(rounded);
    QColor halo = c.accent;
    halo.setAlpha(20);
    m_slider->setLook({band, c.surfaceVariant, halo, 4});
    m_number->setText(QString::number(rounded));
    QPalette pal = m_number->palette();
    pal.setColor(QPalette::WindowText, band);
    m_number->setPalette(pal);
    update();
}

void RelevanceSliderLayer::moved(double value)
{
    m_value = value;
    applyColors();
    // A drag moves through many positions: report only a new rounded value, so each value the
    // user passes is saved once.
    const int rounded = int(std::lround(value));
    // With 41 reported last, the positions 41.2 and 41.4 stop here, while 41.6 goes on and reports
    // 42.
    if (rounded == m_reported)
        return;
    m_reported = rounded;
    if (m_report) {
        // The callback may close this layer, which empties m_report; the copy keeps the function
        // alive until it returns.
        auto report = m_report;
        report(rounded);
    }
}

void RelevanceSliderLayer::layoutIn(const QSize &windowSize)
{
    OverlayLayer::layoutIn(windowSize);
    // The cell's box is the one taken at opening. A new window width can shift the card sideways,
    // but its height in the window stays.
    m_card->move(relevanceCardPosition(m_cell, windowSize.width()));
}

void RelevanceSliderLayer::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(m_card->geometry());
    // Drawn by the layer, beneath m_card, because the shadow reaches past the card's own box.
    paintBoxShadow(p, box, 12, QColor(0, 0, 0, 60), 16, 0, QPointF(0, 4));
    p.setPen(QPen(c.border, 0.5));
    p.setBrush(c.dialogBackground);
    // Inset by half the 0.5 pen, so the border lies wholly within the box.
    p.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
}

void RelevanceSliderLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    // Accepts the other keys too, so none that arrives here travels on to the parent widget.
    event->accept();
}

void RelevanceSliderLayer::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    close();
}

void RelevanceSliderLayer::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void RelevanceSliderLayer::wheelEvent(QWheelEvent *event) { event->accept(); }

void RelevanceSliderLayer::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // A slider movement after this point finds no callback and reports nothing.
    m_report = nullptr;
    removeFromHost();
}

RelevanceSliderLayer *showRelevanceSlider(QWidget *cell, int value, std::function<void(int)> report)
{
    const QRect box(cell->mapTo(cell->window(), QPoint(0, 0)), cell->size());
    return showRelevanceSlider(cell, box, value, std::move(report));
}

RelevanceSliderLayer *showRelevanceSlider(QWidget *context, QRect cellInWindow, int value,
                                          std::function<void(int)> report)
{
    OverlayHost *host = OverlayHost::of(context);
    // Without a host nothing opens: the caller gets null and report is dropped uncalled.
    if (!host)
        return nullptr;
    auto *layer = new RelevanceSliderLayer(value, cellInWindow, std::move(report), host->window());
    layer->setLayoutDirection(context->layoutDirection());
    host->push(layer);
    // The slider gets the focus, not the layer; a key it ignores passes up through the card to the
    // layer's keyPressEvent().
    layer->slider()->setFocus(Qt::PopupFocusReason);
    return layer;
}
