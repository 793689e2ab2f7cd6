#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

// Paints a relevance cell into a box: the stat bar with its number in a box of radius 4, and the
// accent tint of an editable cell under the pointer. Tables paint their cells with it directly;
// the painter's layout direction decides the bar's side.
void paintRelevanceCell(QPainter &painter, const QRectF &box, int value, const QColor &color, bool hovered);

// The relevance column's cell. With a change callback it is editable: the click cursor, a tint
// while hovered, and a click opens the relevance slider under it, whose reports go to the
// callback the cell has at that moment. Without one it only shows the value.
class RelevanceCell : public QWidget {
    Q_OBJECT
public:
    RelevanceCell(int value, const QColor &color, std::function<void(int)> onChanged = {}, QWidget *parent = nullptr);

    void setValue(int value);
    void setColor(const QColor &color);
    void setOnChanged(std::function<void(int)> onChanged);
    int value() const { return m_value; }
    bool isEditable() const { return bool(m_onChanged); }
    bool isHovered() const { return m_hover; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Opens the slider under the cell; its reports go to the callback the cell has then.
    void openSlider();

    int m_value;
    QColor m_color;
    std::function<void(int)> m_onChanged;
    bool m_hover = false;
};
