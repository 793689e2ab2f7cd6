#pragma once

#include "data/filter_state.h"
#include "resources/widgets/shared/overlay_host.h"

#include <QPointer>

#include <functional>

class GlassRangeSlider;
class GlassSlider;
class QLabel;

// Where the 280-wide filter panel goes for an anchor box in window coordinates: centred under
// the anchor, 4 below it, kept 16 from the window's right edge and then 16 from its left edge
// (the left margin wins in a window narrower than 312). A missing anchor gives (0, 0).
QPoint keywordFilterPopupPosition(const std::optional<QRect> &anchor, int windowWidth);

// The floating filter panel: three range sliders (popularity, difficulty, relevance) and the
// minimum number of competitors. Every movement reports the whole filter at once; a reset link
// shows while the filter is active. A click outside the panel (which goes no further) or a change
// of the window's size closes it; closing reports nothing.
class KeywordFilterPopupLayer : public OverlayLayer {
    Q_OBJECT
public:
    KeywordFilterPopupLayer(QWidget *anchor, FilterState initial, std::function<void(const FilterState &)> onChanged,
                            QWidget *window);

    static constexpr int panelWidth = 280;

    const FilterState &current() const { return m_current; }
    QWidget *panel() const { return m_panel; }
    GlassRangeSlider *popularitySlider() const { return m_sliders[0]; }
    GlassRangeSlider *difficultySlider() const { return m_sliders[1]; }
    GlassRangeSlider *relevanceSlider() const { return m_sliders[2]; }
    GlassSlider *competitorsSlider() const { return m_competitors; }
    QWidget *resetLink() const { return m_reset; }
    QLabel *valueLabel(int block) const { return m_values[block]; }

    // Closes the panel; a second call does nothing.
    void close();

    void layoutIn(const QSize &windowSize) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void change(const FilterState &next);
    void refreshTexts();
    void applyColors();

    QPointer<QWidget> m_anchor;
    FilterState m_current;
    std::function<void(const FilterState &)> m_onChanged;
    QWidget *m_panel;
    GlassRangeSlider *m_sliders[3];
    GlassSlider *m_competitors;
    QLabel *m_labels[4];
    QLabel *m_values[4];
    QWidget *m_reset;
    bool m_closed = false;
};

// Opens the panel under the anchor over the anchor's window and returns at once.
KeywordFilterPopupLayer *showKeywordFilterPopup(QWidget *anchor, const FilterState &initial,
                                                std::function<void(const FilterState &)> onChanged);
