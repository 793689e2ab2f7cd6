#pragma once

#include "resources/widgets/shared/kit_icons.h"

#include <QWidget>

#include <functional>

// A small button that is only an icon (the "more" button of a card): the icon centred in the
// button, in a colour the caller reads from the theme at each drawing, the click cursor, and
// Enter or Space to press it when it has the keyboard focus. While the pointer is over it, it
// may show a fill behind the icon and tint the icon (see HoverLook).
class KitIconButton : public QWidget {
    Q_OBJECT
public:
    // Colours read from the theme at each drawing; an unset one leaves that part unchanged.
    struct HoverLook {
        std::function<QColor()> fill;  // a rounded box behind the icon
        std::function<QColor()> color; // the icon's colour
        double radius = 4;
    };

    KitIconButton(KitIcon icon, int iconSize, std::function<QColor()> color, std::function<void()> onPressed,
                  QWidget *parent = nullptr);

    void setHoverLook(HoverLook look);
    bool isHovered() const { return m_hover; }
    // The square the icon is drawn in.
    QRectF iconRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void press();

    KitIcon m_icon;
    int m_iconSize;
    std::function<QColor()> m_color;
    std::function<void()> m_onPressed;
    HoverLook m_hoverLook;
    bool m_hover = false;
};
