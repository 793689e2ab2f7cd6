#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <optional>

// Fills everything of the canvas but a rounded hole (even-odd rule). The hole starts at `left`
// when given, else at width - (right, or 10) - holeWidth; it runs from `top` to height - bottom.
struct FullBackgroundPainter {
    std::optional<double> left;
    std::optional<double> right;
    double top = 10;
    double width = 200;
    double bottom = 10;
    double radius = 10;
    QColor color;

    QRectF hole(const QSizeF &canvas) const;
    void paint(QPainter &painter, const QSizeF &canvas) const;
};

// Fills everything but a rounded hole that leaves `margin` on one side: from x = margin to the
// right edge, or (mirrored) from the left edge to width - margin.
struct SidebarMarginPainter {
    double margin = 10;
    double top = 10;
    double bottom = 10;
    QColor color;
    bool mirrored = false;

    QRectF hole(const QSizeF &canvas) const;
    void paint(QPainter &painter, const QSizeF &canvas) const;
};

// One of the four navigation rows of the sidebar: 24 high, the accent when selected, the hover
// colour under the pointer, an optional accent dot after the label.
class EllipsisText;

class SidebarNavigationTile : public QWidget {
    Q_OBJECT
public:
    enum class Icon { house, gear, person, chat };
    SidebarNavigationTile(Icon icon, QString labelKey, std::function<void()> onTap, QWidget *parent = nullptr);

    void setSelected(bool selected);
    void setShowDot(bool show);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    // The label, cut with an ellipsis (and then offering the whole text as its tooltip).
    EllipsisText *label() const { return m_label; }
    QSize sizeHint() const override { return QSize(160, 25); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The label's text, weight, colour and place after a change of selection, dot or language.
    void placeLabel();

    Icon m_icon;
    QString m_labelKey;
    EllipsisText *m_label;
    std::function<void()> m_onTap;
    bool m_selected = false;
    bool m_showDot = false;
    bool m_hovered = false;
};

// The row under the sidebar list that opens the add-application dialog; disabled while a
// refresh runs.
class AddApplicationButton : public QWidget {
    Q_OBJECT
public:
    explicit AddApplicationButton(std::function<void()> onTap, QWidget *parent = nullptr);
    void setEnabledState(bool enabled);
    bool isActive() const { return m_enabled; }
    QSize sizeHint() const override { return QSize(160, 24); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_enabled = true;
    bool m_hovered = false;
};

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
