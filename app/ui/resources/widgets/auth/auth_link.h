#pragma once

#include <QLabel>

#include <functional>

// One line: the prompt in grey directly followed by the link text in the accent colour; a click
// anywhere on it runs the action.
class AuthLink : public QLabel {
    Q_OBJECT
public:
    AuthLink(const QString &text, const QString &linkText, std::function<void()> onTap, QWidget *parent = nullptr);

    QString promptText() const { return m_text; }
    QString linkText() const { return m_linkText; }
    void setTexts(const QString &text, const QString &linkText);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    // Where the text stands in the label.
    QRectF textBox() const;

    QString m_text;
    QString m_linkText;
    std::function<void()> m_onTap;
};
