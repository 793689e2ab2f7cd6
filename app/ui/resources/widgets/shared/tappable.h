#pragma once

#include <QList>
#include <QObject>
#include <QWidget>

#include <functional>

// The clicking rules of one widget, kept apart from its look: it follows the pointer over the
// widget (hovered) and the counted mouse buttons held down on it (pressed), and runs the action
// on a release of a counted button inside the widget or on a counted key. While the widget is
// enabled and has an action it shows the pointing hand and, if it takes focus, takes it by Tab
// and click; otherwise the arrow and no focus. It watches the widget through an event filter,
// so a widget of any base class (a label, for one) can use it.
class TapHandler : public QObject {
    Q_OBJECT
public:
    explicit TapHandler(QWidget *target);

    void setOnTap(std::function<void()> onTap);
    bool hasAction() const { return bool(m_onTap); }
    // An action, on an enabled widget.
    bool canTap() const;
    // Runs the action when the widget can be tapped (the action may delete the widget).
    void tap();

    // The keys that tap while the widget has the focus (Space, Return and Enter unless set).
    void setKeys(QList<int> keys) { m_keys = std::move(keys); }
    // The buttons whose release taps (the left one unless set).
    void setButtons(Qt::MouseButtons buttons) { m_buttons = buttons; }
    // Whether the focus policy follows canTap() (Tab and click focus) or is left to the widget.
    void setTakesFocus(bool takesFocus);

    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }

    // Told each change of the hovered and pressed flags.
    std::function<void(bool)> onHoverChanged;
    std::function<void(bool)> onPressedChanged;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void setHovered(bool hovered);
    void setPressed(bool pressed);

    QWidget *m_target;
    std::function<void()> m_onTap;
    QList<int> m_keys{Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter};
    Qt::MouseButtons m_buttons = Qt::LeftButton;
    bool m_takesFocus = true;
    bool m_hovered = false;
    bool m_pressed = false;
};

// The kit's base for a widget the user clicks: the rules of TapHandler, with hoverChanged and
// pressedChanged to override (both repaint unless overridden).
class Tappable : public QWidget {
    Q_OBJECT
public:
    explicit Tappable(QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap) { m_tap->setOnTap(std::move(onTap)); }
    bool hasAction() const { return m_tap->hasAction(); }
    bool canTap() const { return m_tap->canTap(); }
    void tap() { m_tap->tap(); }
    bool isHovered() const { return m_tap->isHovered(); }
    bool isPressed() const { return m_tap->isPressed(); }

protected:
    void setTapKeys(QList<int> keys) { m_tap->setKeys(std::move(keys)); }
    void setTapButtons(Qt::MouseButtons buttons) { m_tap->setButtons(buttons); }
    void setTakesFocus(bool takesFocus) { m_tap->setTakesFocus(takesFocus); }

    virtual void hoverChanged(bool hovered);
    virtual void pressedChanged(bool pressed);
    // A release is this widget's, tapped or not: it does not reach the parent.
    void mouseReleaseEvent(QMouseEvent *) override {}

private:
    TapHandler *m_tap;
};
