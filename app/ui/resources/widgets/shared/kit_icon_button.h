#pragma once

#include "resources/widgets/shared/kit_icons.h"

#include <QWidget>

#include <functional>

// A small button that is only an icon (the "more" button of a card): the icon in a colour the
// caller reads from the theme at each drawing, the click cursor, and Enter or Space to press it
// when it has the keyboard focus.
class KitIconButton : public QWidget {
    Q_OBJECT
public:
    KitIconButton(KitIcon icon, int iconSize, std::function<QColor()> color, std::function<void()> onPressed,
                  QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void press();

    KitIcon m_icon;
    int m_iconSize;
    std::function<QColor()> m_color;
    std::function<void()> m_onPressed;
};
