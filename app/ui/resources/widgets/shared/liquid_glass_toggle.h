#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;

// An on/off switch. A click reports the opposite of the shown value; the switch itself keeps
// showing its value until the caller passes a new one, then slides there.
class LiquidGlassToggle : public QWidget {
    Q_OBJECT
public:
    LiquidGlassToggle(bool value, std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    // Length of the knob's slide and the fill's change (read through Motion).
    static constexpr int animationMs = 150;

    void setValue(bool value);
    bool value() const { return m_value; }
    void setOnChanged(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }
    // 0 with the knob at the left end, 1 at the right end.
    qreal knobPosition() const { return m_position; }
    QColor trackColor() const;

    QSize sizeHint() const override { return QSize(40, 22); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void report();

    bool m_value;
    qreal m_position;
    std::function<void(bool)> m_onChanged;
    QVariantAnimation *m_animation;
};
