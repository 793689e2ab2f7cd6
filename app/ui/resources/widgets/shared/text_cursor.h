#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

// The kit's text cursor over a line or plain-text editor, in place of the editor's own: a bar of
// a fixed height in a colour of the caller's, centred on the line, blinking at the platform's
// rate while the editor has the focus. The editor's own cursor is turned off (a zero cursor
// width) for as long as this lives.
class TextCursor : public QWidget {
    Q_OBJECT
public:
    // `editor` is a QLineEdit or a QPlainTextEdit; the cursor is its child.
    TextCursor(QWidget *editor, int height);
    ~TextCursor() override;

    void setColor(const QColor &color);
    // The bar in the editor's coordinates while it shows, else an empty rectangle.
    QRect barRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shown solid again (after a key, a click, a move of the cursor), then blinking.
    void restart();
    QRect barIn(const QWidget *editor) const;

    QPointer<QWidget> m_editor;
    int m_height;
    QColor m_color;
    bool m_on = false;
    int m_timer = 0;
};
