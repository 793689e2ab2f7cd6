#pragma once

#include "resources/widgets/shared/overlay_host.h"

#include <QColor>
#include <QPointer>

#include <functional>

class GlassSlider;
class QLabel;

// The colour of a relevance score: grey at 0 or below, orange to 39, yellow to 69, teal from 70.
QColor relevanceBandColor(int value);

// Where the 200 x 48 relevance card goes for a cell box in window coordinates: centred under the
// cell, 4 below it, kept 8 from both window edges.
QPoint relevanceCardPosition(const QRect &cell, int windowWidth);

// The floating relevance slider under a cell: a continuous slider from 0 to 100 and the rounded
// number, both in the band colour. It reports the rounded value each time that value changes
// during a drag (never the same value twice in a row), and closes on Escape or a click outside
// the card (which goes no further); closing reports nothing.
class RelevanceSliderLayer : public OverlayLayer {
    Q_OBJECT
public:
    RelevanceSliderLayer(int initial, QRect cell, std::function<void(int)> report, QWidget *window);

    static constexpr QSize cardSize = QSize(200, 48);

    double value() const { return m_value; }
    QWidget *card() const { return m_card; }
    GlassSlider *slider() const { return m_slider; }
    QLabel *number() const { return m_number; }

    void close();
    void layoutIn(const QSize &windowSize) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void moved(double value);
    void applyColors();

    double m_value;
    int m_reported;
    QRect m_cell;
    std::function<void(int)> m_report;
    QWidget *m_card;
    GlassSlider *m_slider;
    QLabel *m_number;
    bool m_closed = false;
};

// Opens the slider under the cell (its box read now) and returns at once.
RelevanceSliderLayer *showRelevanceSlider(QWidget *cell, int value, std::function<void(int)> report);
// The same under a cell box in window coordinates, for a cell that a table paints (context: a
// widget of that window, whose text direction the slider takes).
RelevanceSliderLayer *showRelevanceSlider(QWidget *context, QRect cellInWindow, int value,
                                          std::function<void(int)> report);
