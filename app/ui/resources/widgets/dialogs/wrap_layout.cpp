/*
 * Places layout items in rows, each at its hinted size. One pass, doLayout, both measures and
 * places, so the height promised for a width matches what setGeometry produces. The layout owns
 * its items and deletes them when it goes.
 */
#include "resources/widgets/dialogs/wrap_layout.h"

#include <QWidget>

#include <algorithm>

WrapLayout::WrapLayout(QWidget *parent, int hSpacing, int vSpacing) : QLayout(parent), m_h(hSpacing), m_v(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout()
{
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void WrapLayout::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *WrapLayout::takeAt(int index)
{
    // An index past the end yields null, which is what ends the destructor's loop.
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    return m_items.takeAt(index);
}

QSize WrapLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : m_items) {
        size = size.expandedTo(item->minimumSize());
        // Items are placed at their hinted size: one row is at least as tall as its tallest item.
        size.setHeight(std::max(size.height(), item->sizeHint().height()));
    }
    return size;
}

void WrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

int WrapLayout::doLayout(const QRect &rect, bool testOnly) const
{
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        const QSize hint = item->sizeHint();
        // The first item of a row doesn't wrap, even when wider than the rect. With width 100,
        // spacing 6 and items 50, 40 and 30 wide, the second ends at 96 and stays; the third would
        // start at 102 and wraps.
        if (x > 0 && x + hint.width() > rect.width()) {
            x = 0;
            y += lineHeight + m_v;
            lineHeight = 0;
        }
        if (!testOnly) {
            // QRect::right() is left + width - 1, hence the + 1.
            const int left = rtl ? rect.right() - x - hint.width() + 1 : rect.x() + x;
            item->setGeometry(QRect(QPoint(left, y), hint));
        }
        x += hint.width() + m_h;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y();
}
