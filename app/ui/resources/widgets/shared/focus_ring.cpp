/*
 * Shows a ring around the registered control that owns the keyboard focus. One Tracker watches the
 * application's events and focus changes, remembers whether the last input was a key or a click,
 * and decides in refresh which control is current. Each control's RingFrame is created when first
 * needed, placed beside it under the same parent, and hidden when the focus moves on. All state
 * changes end in refresh, which can be run at any time because it works everything out anew.
 */
#include "resources/widgets/shared/focus_ring.h"

#include "system/theme/current_theme.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace focus_ring {

namespace {

constexpr qreal kWidth = 2;
// Between the control's box and the ring, so that the ring stays apart from a fill of the same
// colour.
constexpr qreal kGap = 1;
constexpr int kReach = 4; // how far the frame reaches beyond the box: gap, width and a pixel

qreal cornerOf(const QRectF &box, qreal radius)
{
    return radius < 0 ? box.height() / 2 : radius;
}

// The ring around a box: outside it, or inside it for a control whose container clips beyond it.
void paint(QPainter &painter, const QRectF &box, qreal radius, bool inside)
{
    // The offset is that of the line's middle. Outside it is 2, so the 2 px line covers 1 to 3 px
    // beyond the box, within kReach; inside it is -1, so the line covers the box's outermost 2 px.
    const qreal offset = inside ? -kWidth / 2 : kGap + kWidth / 2;
    const QRectF ring = box.adjusted(-offset, -offset, offset, offset);
    // The corner grows or shrinks with the ring to stay parallel to the box: radius 6 becomes 8
    // outside and 5 inside. Half the ring's height is the upper limit, which gives a capsule.
    const qreal corner = std::max<qreal>(0, cornerOf(box, radius) + offset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(CurrentTheme::instance().colors().accent, kWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring, std::min(corner, ring.height() / 2), std::min(corner, ring.height() / 2));
    painter.restore();
}

// Draws one control's ring: a sibling just above the control, reaching a little beyond it.
class RingFrame : public QWidget {
public:
    RingFrame(QWidget *parent, const Shape &shape) : QWidget(parent), m_shape(shape)
    {
        // The frame lies above the control, so clicks must pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("focusRing"));
    }

    void follow(const QWidget *control)
    {
        // The shape is in the control's coordinates, while the frame's geometry is in those of
        // their common parent.
        const QRectF box = (m_shape.box ? m_shape.box() : QRectF(control->rect())).translated(control->pos());
        const int reach = m_shape.inside ? 0 : kReach;
        setGeometry(box.toAlignedRect().adjusted(-reach, -reach, reach, reach));
        // Uses the position just set, so it must come after setGeometry; the painter needs the box
        // in the frame's own coordinates.
        m_box = box.translated(-pos());
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paint(p, m_box, m_shape.radius, m_shape.inside);
    }

private:
    Shape m_shape;
    QRectF m_box;
};

// Holds the registered controls with their frames, the current control and the input mode for the
// whole application.
class Tracker : public QObject {
public:
    static Tracker &instance()
    {
        static Tracker *tracker = new Tracker(qApp);
        return *tracker;
    }

    void add(QWidget *control, const Shape &shape)
    {
        if (m_controls.contains(control)) {
            m_controls[control].shape = shape;
            // The frame copied the old shape when it was made, so it is dropped and refresh builds
            // a new one. The destroyed connection from the first registration stays in use.
            delete m_controls[control].frame;
        } else {
            connect(control, &QObject::destroyed, this, [this, control] { forget(control); });
        }
        m_controls.insert(control, Entry{shape, nullptr});
        refresh();
    }

    void followIfCurrent(const QWidget *control)
    {
        if (control && m_current == control)
            refresh();
    }

    bool shown(const QWidget *control) const
    {
        const auto it = m_controls.constFind(control);
        return m_current == control && it != m_controls.cend() && it->frame && it->frame->isVisible();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            // Acts only on a change of mode, so ordinary typing does not place the ring again at
            // each key. ShortcutOverride counts as well because a key taken by a shortcut may
            // never arrive as a KeyPress.
            if (!m_keyboard) {
                m_keyboard = true;
                refresh();
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (m_keyboard) {
                m_keyboard = false;
                refresh();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            // Only the current control's events matter. The frame's own move and raise also pass
            // through this filter, and reacting to them would call refresh again from within
            // itself.
            if (watched == m_current.data())
                refresh();
            break;
        default:
            break;
        }
        // The filter only observes; every event goes on to its receiver.
        return false;
    }

private:
    struct Entry {
        Shape shape;
        // Guarded because the frame belongs to the control's parent, which may delete it first.
        QPointer<RingFrame> frame;
    };

    explicit Tracker(QObject *parent) : QObject(parent)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
        connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, [this] {
            for (const Entry &entry : std::as_const(m_controls)) {
                if (entry.frame)
                    entry.frame->update();
            }
        });
    }

    void forget(QObject *control)
    {
        // The control is already being destroyed, so the pointer serves only as a key and is not
        // dereferenced.
        const auto it = m_controls.find(static_cast<QWidget *>(control));
        if (it == m_controls.end())
            return;
        if (it->frame)
            it->frame->deleteLater();
        m_controls.erase(it);
    }

    // The registered control that holds the focus widget: the widget itself, or an ancestor that
    // hands its focus on to it.
    QWidget *ownerOf(QWidget *focus) const
    {
        // Walks up from the focus widget, the window included. An ancestor counts only if its
        // chain of focus proxies ends at exactly this widget, so a registered container is not
        // ringed merely because a child has the focus.
        for (QWidget *w = focus; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            if (!m_controls.contains(w))
                continue;
            QWidget *end = w;
            while (end->focusProxy())
                end = end->focusProxy();
            if (end == focus)
                return w;
        }
        return nullptr;
    }

    void refresh()
    {
        QWidget *control = ownerOf(QApplication::focusWidget());
        bool show = false;
        if (control) {
            const Entry &entry = m_controls[control];
            // A control without a parent gets no ring, since the frame needs a parent to share.
            show = (m_keyboard || entry.shape.anyFocus) && control->isVisible() && control->parentWidget();
        }
        // The previous control's ring is hidden before m_current is overwritten, as this is the
        // last moment it is known.
        if (m_current && m_current != control) {
            const auto it = m_controls.constFind(m_current.data());
            if (it != m_controls.cend() && it->frame)
                it->frame->hide();
        }
        m_current = control;
        if (!control)
            return;
        Entry &entry = m_controls[control];
        if (!show) {
            if (entry.frame)
                entry.frame->hide();
            return;
        }
        // The control has moved to another parent. Deleting the frame clears the guarded pointer,
        // so the next step makes one under the new parent.
        if (entry.frame && entry.frame->parentWidget() != control->parentWidget())
            delete entry.frame;
        if (!entry.frame)
            entry.frame = new RingFrame(control->parentWidget(), entry.shape);
        entry.frame->follow(control);
        entry.frame->show();
    }

    QHash<const QWidget *, Entry> m_controls;
    QPointer<QWidget> m_current;
    // False at first, so focus given before any key press shows a ring only for shapes with
    // anyFocus.
    bool m_keyboard = false;
};

} // namespace

void enable(QWidget *control, Shape shape)
{
    if (control)
        Tracker::instance().add(control, shape);
}

void follow(QWidget *control) { Tracker::instance().followIfCurrent(control); }

bool isShown(const QWidget *control) { return Tracker::instance().shown(control); }

} // namespace focus_ring
