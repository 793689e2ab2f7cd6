#include "resources/widgets/shared/overlay_host.h"

#include <QEvent>
#include <QScreen>

OverlayLayer::OverlayLayer(QWidget *parent) : QWidget(parent) {}

// The host lets go of a layer while it still is one: QWidget's destructor tells the watchers of
// destroyed() while the layer's pointers are still set, and reading them as layers from then on
// would read an object that is only a QWidget any more.
OverlayLayer::~OverlayLayer()
{
    if (m_host)
        m_host->remove(this);
}

void OverlayLayer::layoutIn(const QSize &windowSize) { setGeometry(QRect(QPoint(0, 0), windowSize)); }

void OverlayLayer::removeFromHost()
{
    if (m_host)
        m_host->remove(this);
    hide();
    deleteLater();
}

OverlayHost::OverlayHost(QWidget *window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("OverlayHost"));
    window->installEventFilter(this);
    watchScreen();
}

void OverlayHost::watchScreen()
{
    QScreen *screen = m_window->screen();
    if (screen == m_screen)
        return;
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (!screen)
        return;
    // A new scale of the display the window is on changes every layer's metrics.
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &OverlayHost::metricsChanged);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, &OverlayHost::metricsChanged);
}

OverlayHost *OverlayHost::of(QWidget *widget)
{
    if (!widget)
        return nullptr;
    QWidget *window = widget->window();
    if (auto *host = window->findChild<OverlayHost *>(QStringLiteral("OverlayHost"), Qt::FindDirectChildrenOnly))
        return host;
    return new OverlayHost(window);
}

QList<OverlayLayer *> OverlayHost::layers() const
{
    QList<OverlayLayer *> result;
    for (const auto &layer : m_layers) {
        if (layer)
            result.append(layer);
    }
    return result;
}

OverlayLayer *OverlayHost::topLayer() const
{
    for (auto it = m_layers.crbegin(); it != m_layers.crend(); ++it) {
        if (*it && !(*it)->staysOnTop())
            return *it;
    }
    return nullptr;
}

void OverlayHost::push(OverlayLayer *layer)
{
    if (layer->m_host && layer->m_host != this)
        layer->m_host->remove(layer);
    layer->m_host = this;
    if (layer->parentWidget() != m_window)
        layer->setParent(m_window);
    m_layers.removeAll(layer);
    m_layers.append(layer);
    layer->layoutIn(m_window->size());
    layer->show();
    restack();
    emit layersChanged();
}

void OverlayHost::remove(OverlayLayer *layer)
{
    if (m_layers.removeAll(layer) > 0) {
        layer->m_host = nullptr;
        emit layersChanged();
    }
}

void OverlayHost::restack()
{
    m_layers.removeAll(nullptr);
    for (const auto &layer : m_layers) {
        if (!layer->staysOnTop())
            layer->raise();
    }
    for (const auto &layer : m_layers) {
        if (layer->staysOnTop())
            layer->raise();
    }
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Resize) {
            for (const auto &layer : m_layers) {
                if (layer)
                    layer->layoutIn(m_window->size());
            }
            emit metricsChanged();
        } else if (event->type() == QEvent::ScreenChangeInternal) {
            // Moved to another display, possibly of another scale.
            watchScreen();
            emit metricsChanged();
        } else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
            // A widget added to the window later must not cover the layers.
            auto *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType() && !qobject_cast<OverlayLayer *>(child) && !m_layers.isEmpty())
                restack();
        }
    }
    return QObject::eventFilter(watched, event);
}
