#pragma once

#include <QVariantAnimation>
#include <QWidget>

// Grows its child from no height and fades it in over 500 ms. A bar's box plays it once each time
// it appears; a worker slot (below) also plays it backwards. The child keeps its own height and is
// cut at the box's.
class AnimatedFadeSize : public QWidget {
    Q_OBJECT
public:
    enum class Start { onShow, closed };
    explicit AnimatedFadeSize(QWidget *child, Start start = Start::onShow, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    double value() const { return m_value; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void run(QAbstractAnimation::Direction direction);
    bool runsForward() const;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setValue(double value);
    void placeChild();
    int childHeight() const;

    QWidget *m_child;
    Start m_start;
    double m_value = 0;
    QVariantAnimation m_animation;
};
