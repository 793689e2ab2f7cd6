#include "resources/widgets/dialogs/form_pieces.h"

#include "resources/widgets/dialogs/dialog_frame.h"
#include "resources/widgets/shared/thin_scroll_bars.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace form_pieces {

QVBoxLayout *addHeaderAndBody(DialogFrame *dialog, QWidget *form, QVBoxLayout *outer, QHBoxLayout *header)
{
    // The button lies inside the dialog, so the dialog is there whenever it is pressed.
    auto *close = new DialogCloseButton([dialog] { dialog->dismiss(); }, form);
    close->setObjectName(QStringLiteral("closeButton"));
    header->addWidget(close, 0, Qt::AlignTop);
    outer->addLayout(header);

    auto *scroll = new QScrollArea(form);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    useThinScrollBars(scroll);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(10);
    // The body is never smaller than its content asks for: it grows at once, and scrolls.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    return column;
}

} // namespace form_pieces
