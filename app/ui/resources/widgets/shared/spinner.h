#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A small circular progress indicator (an arc that turns) of the given size and stroke.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 12, double stroke = 1.5, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_stroke;
    QColor m_color = Qt::white;
    int m_angle = 0;
    QVariantAnimation *m_animation;
};
