#pragma once

#include <QWidget>

#include <functional>

// A link that leads out of the window: accent text and an arrow pointing up and out, underlined
// while hovered. A click, or Enter or Space with the keyboard focus, runs the action.
class ExternalLink : public QWidget {
    Q_OBJECT
public:
    ExternalLink(const QString &text, std::function<void()> onTap, int pixelSize = 12, QWidget *parent = nullptr);
    bool isHovered() const { return m_hover; }
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont textFont() const;
    QString m_text;
    std::function<void()> m_onTap;
    int m_pixelSize;
    bool m_hover = false;
};
