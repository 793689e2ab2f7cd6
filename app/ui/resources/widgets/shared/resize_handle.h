#pragma once

#include <QWidget>

// A transparent strip with the column-resize cursor; reports each horizontal move of a drag.
class ResizeHandle : public QWidget {
    Q_OBJECT
public:
    explicit ResizeHandle(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(6, 10); }

signals:
    void dragged(int dx);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
    int m_lastX = 0;
};
