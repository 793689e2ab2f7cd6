/*
 * Declares a height-for-width layout whose minimum, hint and row heights derive from its items,
 * with one const pass for both measuring and placing.
 */
#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in rows that wrap at the available width (leading edge first, mirrored in
// right-to-left layouts).
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget *parent = nullptr, int hSpacing = 6, int vSpacing = 6);
    ~WrapLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which is how Qt's layout walks find the end.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run: no item is moved, and the rect's zero height isn't read.
    int heightForWidth(int width) const override { return doLayout(QRect(0, 0, width, 0), true); }
    QSize minimumSize() const override;
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect &rect) override;

private:
    int doLayout(const QRect &rect, bool testOnly) const;
    QList<QLayoutItem *> m_items;
    int m_h;
    int m_v;
};
