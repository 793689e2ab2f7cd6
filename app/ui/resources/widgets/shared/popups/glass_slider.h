#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// A slider with one thumb (GlassSlider) or two (GlassRangeSlider) on a thin track, painted in
// the caller's colours. Every movement of a thumb is reported at once, during the drag. With
// divisions the values snap to `divisions` equal steps between the ends; without, they are
// continuous. In a right-to-left layout the values grow towards the left.
class GlassSliderBase : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor active;   // active track and thumbs
        QColor inactive; // the rest of the track
        QColor halo;     // ring around a pressed thumb
        qreal trackHeight = 3;
    };

    GlassSliderBase(double minimum, double maximum, int divisions, QWidget *parent = nullptr);

    void setLook(const Look &look);
    const Look &look() const { return m_look; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }

    // The value under a horizontal position, snapped to the divisions.
    double valueAt(qreal x) const;
    // The horizontal position of a value.
    qreal positionOf(double value) const;

    QSize sizeHint() const override { return QSize(200, 24); }
    QSize minimumSizeHint() const override { return QSize(40, 24); }

protected:
    static constexpr qreal kThumb = 14;

    double snap(double value) const;
    double step() const;
    void paintTrack(QPainter &p, double from, double to) const;
    void paintThumb(QPainter &p, double value, bool pressed) const;

    double m_min;
    double m_max;
    int m_divisions;
    Look m_look;
};

class GlassSlider : public GlassSliderBase {
    Q_OBJECT
public:
    GlassSlider(double value, double minimum, double maximum, int divisions,
                std::function<void(double)> onChanged, QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void moveTo(double value);

    double m_value;
    bool m_pressed = false;
    std::function<void(double)> m_onChanged;
};

class GlassRangeSlider : public GlassSliderBase {
    Q_OBJECT
public:
    GlassRangeSlider(double start, double end, double minimum, double maximum, int divisions,
                     std::function<void(double, double)> onChanged, QWidget *parent = nullptr);

    double start() const { return m_start; }
    double end() const { return m_end; }
    void setValues(double start, double end);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void moveThumb(int thumb, double value);

    double m_start;
    double m_end;
    int m_active = -1;  // the thumb being dragged: 0 start, 1 end
    int m_focused = 0;  // the thumb the arrow keys move
    std::function<void(double, double)> m_onChanged;
};
