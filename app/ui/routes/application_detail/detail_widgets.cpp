/*
 * Fills a tab with a scroll area and hands back the empty widget inside it for the caller to lay
 * out.
 */
#include "routes/application_detail/detail_widgets.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace detailui {

QWidget *scrollingContent(QWidget *tab)
{
    auto *outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(tab);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    // The scroll area takes ownership of the content here.
    scroll->setWidget(content);
    return content;
}

} // namespace detailui
