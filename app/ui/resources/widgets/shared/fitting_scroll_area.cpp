#include "resources/widgets/shared/fitting_scroll_area.h"

#include "resources/widgets/shared/thin_scroll_bars.h"

#include <QEvent>
#include <QScrollBar>

FittingScrollArea::FittingScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    useThinScrollBars(this);
}

QSize FittingScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const QSize inner = widget()->sizeHint();
    return QSize(inner.width(), inner.height() + 2);
}

bool FittingScrollArea::hasHeightForWidth() const { return widget() && widget()->hasHeightForWidth(); }

int FittingScrollArea::heightForWidth(int width) const
{
    // The content as high as it is at this width (wrapped texts take more lines when narrower),
    // measured beside the scroll bar so that showing one never makes it wrap one line more.
    return widget()->heightForWidth(width - 2 * frameWidth() - verticalScrollBar()->sizeHint().width()) + 2;
}

bool FittingScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // The content's layout changed (rows added, shown or hidden): the height this area asks for
    // changes with it, so the layout around it (a dialog card) places it again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}
