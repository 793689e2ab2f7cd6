/*
 * Declares a self-drawn button widget that keeps one tap callback and a hover flag, and handles
 * pointer, key and paint events itself instead of deriving from QAbstractButton.
 */
#pragma once

#include <QWidget>

#include <functional>

// The round plus button after the region tabs.
class PlusButton : public QWidget {
public:
    PlusButton(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    std::function<void()> m_onTap;
    bool m_hovered = false;
};
