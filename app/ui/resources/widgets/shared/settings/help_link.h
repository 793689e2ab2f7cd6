#pragma once

#include <QWidget>

// A question mark in a circle and the words "help_link": opens the product's help page in the
// browser. Accent coloured; the link hover colour and an underline while hovered.
class HelpLink : public QWidget {
    Q_OBJECT
public:
    explicit HelpLink(QWidget *parent = nullptr);

    bool isHovered() const { return m_hover; }
    // The address a click opens: the product site followed by "/help".
    static QString helpAddress();
    QColor currentColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont labelFont() const;
    bool m_hover = false;
};
