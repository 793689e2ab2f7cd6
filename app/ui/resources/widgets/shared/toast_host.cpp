/*
 * Shows short messages stacked at the bottom centre of a window. showToast() finds the window's
 * ToastLayer through the context widget, or creates it, and addToast() puts in a ToastWidget with
 * a timer of its own. The timer and the close mark both end in closeToast(). Adding, closing and a
 * layout by the host all go through relayout(), which sizes the messages first, then the layer,
 * then places the toasts.
 */
#include "resources/widgets/shared/toast_host.h"
#include "resources/widgets/shared/motion.h"

#include "resources/widgets/shared/elided_text_label.h"
#include "system/extensions/build_context_extension.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>

namespace {

constexpr int kIconSize = 24;
constexpr int kBottomMargin = 24;
constexpr int kGap = 8;

// The SVG is loaded once, and each paint scales it to the widget's rectangle.
class ToastIcon : public QWidget {
public:
    ToastIcon(const QString &path, QWidget *parent) : QWidget(parent), m_renderer(path)
    {
        setFixedSize(kIconSize, kIconSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_renderer.render(&p, QRectF(rect()));
    }

private:
    QSvgRenderer m_renderer;
};

// The black close mark; a click asks its toast to close.
class CloseMark : public QWidget {
public:
    explicit CloseMark(QWidget *parent, std::function<void()> onClick) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setFixedSize(16, 16);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(translate(QStringLiteral("close")));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the mark does not count, so a press can be called off by dragging
        // away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

ToastWidget::ToastWidget(ToastColorType type, const QString &message, QWidget *parent)
    : QWidget(parent), m_type(type)
{
    setObjectName(QStringLiteral("ToastWidget"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(12);
    row->addWidget(new ToastIcon(toastIconPath(type), this), 0, Qt::AlignVCenter);
    m_label = new ElidedTextLabel(this);
    QFont f(font());
    f.setPixelSize(15);
    m_label->setFont(f);
    m_label->setMaxLines(3);
    m_label->setLineHeight(1.2);
    m_label->setLetterSpacing(-0.2);
    m_label->setTextColor(Qt::black);
    m_label->setText(message);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    // The toast only asks to be closed; the layer that lists it takes it out and deletes it.
    m_close = new CloseMark(this, [this] { emit closeRequested(); });
    row->addWidget(m_close, 0, Qt::AlignVCenter);
}

QString ToastWidget::message() const { return m_label->text(); }

// The order matters: the height follows from the width, and adjustSize() then fits the toast
// around the label, so that relayout() can read its final size straight afterwards.
void ToastWidget::setMessageWidth(int width)
{
    m_label->setFixedWidth(width);
    m_label->setFixedHeight(m_label->heightForWidth(width));
    adjustSize();
}

void ToastWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(toastColor(m_type));
    p.drawRoundedRect(QRectF(rect()), 24, 24);
}

ToastLayer::ToastLayer(QWidget *window) : OverlayLayer(window)
{
    setObjectName(QStringLiteral("ToastLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Reuses the layer already among the host's layers, so toasts from different widgets of one window
// share a stack. Gives null when the widget has no host.
ToastLayer *ToastLayer::of(QWidget *widget)
{
    OverlayHost *host = OverlayHost::of(widget);
    if (!host)
        return nullptr;
    for (OverlayLayer *layer : host->layers()) {
        if (auto *toasts = qobject_cast<ToastLayer *>(layer))
            return toasts;
    }
    auto *layer = new ToastLayer(host->window());
    host->push(layer);
    return layer;
}

ToastWidget *ToastLayer::addToast(ToastColorType type, const QString &message)
{
    auto *toast = new ToastWidget(type, message, this);
    // The guard turns null once the toast is gone, and closeToast() accepts null. The timer is a
    // child of the toast, so it ends with it.
    QPointer<ToastWidget> guard(toast);
    connect(toast, &ToastWidget::closeRequested, this, [this, guard] { closeToast(guard); });
    auto *timer = new QTimer(toast);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, guard] { closeToast(guard); });
    timer->start(Motion::toastLifetime(autoCloseMs));
    m_toasts.append(toast);
    toast->show();
    relayout();
    return toast;
}

void ToastLayer::closeToast(ToastWidget *toast)
{
    // A toast may be closed twice, for instance when its time runs out after a click but before
    // the deletion; the second call finds it no longer listed and does nothing.
    if (!toast || !m_toasts.contains(toast))
        return;
    m_toasts.removeAll(toast);
    toast->hide();
    // Deletion waits for the event loop, because this call may come from a click still being
    // handled inside the toast's own close mark.
    toast->deleteLater();
    relayout();
}

QList<ToastWidget *> ToastLayer::toasts() const
{
    QList<ToastWidget *> result;
    for (const auto &t : m_toasts) {
        if (t)
            result.append(t);
    }
    return result;
}

// The given size is not needed, as relayout() reads the window's size itself.
void ToastLayer::layoutIn(const QSize &)
{
    relayout();
}

void ToastLayer::relayout()
{
    // Null entries go first, since the loops below use each one without a check.
    m_toasts.removeAll(nullptr);
    QWidget *window = parentWidget();
    if (!window)
        return;
    // The fixed amounts below add up to 160. A window 500 wide so allows a message of 340, one of
    // 800 is held to 440, and one of 200 still gets the minimum of 80.
    const QSize windowSize = window->size();
    // Message width: as much as the text needs, within the window and a readable measure.
    const int maxMessage = std::max(80, std::min(440, windowSize.width() - 48 - 24 * 2 - kIconSize - 16 - 24));
    int width = 0;
    int height = 0;
    for (const auto &t : m_toasts) {
        // The width of the whole text on one line, with 4 pixels to spare; a text wider than
        // maxMessage is held to that width and grows in height instead.
        const int natural = t->messageLabel()->fontMetrics().horizontalAdvance(t->message()) + 4;
        t->setMessageWidth(std::min(natural, maxMessage));
        width = std::max(width, t->width());
        // The gap is added only between toasts: heights of 50 and 60 give 50 + 60 + 8 = 118.
        height += t->height() + (height > 0 ? kGap : 0);
    }
    if (m_toasts.isEmpty()) {
        // Without toasts the layer shrinks to nothing, so that it covers no part of the window.
        setGeometry(0, 0, 0, 0);
        return;
    }
    // The layer is only as large as its stack. In a window of 800 by 600, a stack of 400 by 118 is
    // placed at x 200 and y 600 - 24 - 118 = 458.
    setGeometry((windowSize.width() - width) / 2, windowSize.height() - kBottomMargin - height, width, height);
    int y = 0;
    // Toasts run from top to bottom in the order they were added, so the newest is lowest;
    // narrower ones are centred within the widest.
    for (const auto &t : m_toasts) {
        t->move((width - t->width()) / 2, y);
        y += t->height() + kGap;
    }
    raise();
}

void WidgetToastPresenter::showToast(ToastColorType type, QObject *context, const QString &message)
{
    // A context that is null or not a widget leads to no window, so the message is dropped, as it
    // is when no layer can be found.
    auto *widget = qobject_cast<QWidget *>(context);
    if (!widget)
        return;
    if (auto *layer = ToastLayer::of(widget))
        layer->addToast(type, message);
}

void WidgetToastPresenter::install()
{
    // Being static, the presenter outlives this call, so the pointer handed over stays valid;
    // installing again passes the same object.
    static WidgetToastPresenter presenter;
    ToastPresenter::setInstance(&presenter);
}
