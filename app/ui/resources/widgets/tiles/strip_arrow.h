#pragma once

#include <QWidget>

#include <functional>

// An arrow at an end of the tab strip.
class StripArrow : public QWidget {
public:
    StripArrow(bool left, std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    bool m_left;
    std::function<void()> m_onTap;
};
