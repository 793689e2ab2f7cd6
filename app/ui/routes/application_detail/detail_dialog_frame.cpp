/*
 * Holds a dialog card and works out its rectangle whenever the frame is resized or a new layout is
 * requested. The card's size hint, kept within its minimum and maximum, goes to the shared
 * placement rule together with the inset, margin and layout direction.
 */
#include "routes/application_detail/detail_dialog_frame.h"

#include "resources/widgets/shared/dialog_placement.h"

#include <QEvent>
#include <QWidget>

namespace {

class DialogFrame : public QWidget {
public:
    DialogFrame(QWidget *card, double leadingInset, int margin) : m_card(card), m_leading(leadingInset), m_margin(margin)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAttribute(Qt::WA_TranslucentBackground);
        card->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QSize size = m_card->sizeHint().expandedTo(m_card->minimumSize()).boundedTo(m_card->maximumSize());
        m_card->setGeometry(dialogSurfaceRect(this->size(), size, m_leading, layoutDirection(), m_margin));
    }
    bool event(QEvent *e) override
    {
        // The card sits in no layout, so a changed size hint has to be answered here.
        if (e->type() == QEvent::LayoutRequest) resizeEvent(nullptr);
        return QWidget::event(e);
    }

private:
    QWidget *m_card;
    double m_leading;
    int m_margin;
};

} // namespace

QWidget *placeDetailDialog(QWidget *card, double leadingInset, int margin)
{
    return new DialogFrame(card, leadingInset, margin);
}
