#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class OverlayHost;
class QScreen;

// One layer above the screens of a window: a dialog, a menu, the toasts. Layers are children of
// the top-level window, stacked in the order they were pushed; a layer covers the whole window
// unless it places itself (layoutIn).
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    explicit OverlayLayer(QWidget *parent = nullptr);
    ~OverlayLayer() override;

    OverlayHost *host() const { return m_host; }

    // Places the layer in a window of the given size; the default fills it.
    virtual void layoutIn(const QSize &windowSize);
    // Layers that stay above the others (the toasts).
    virtual bool staysOnTop() const { return false; }

    // Takes the layer out of its host and deletes it later.
    void removeFromHost();

private:
    friend class OverlayHost;
    QPointer<OverlayHost> m_host;
};

// The overlay host of one top-level window: keeps its layers above the content, in order, and
// sized to the window.
class OverlayHost : public QObject {
    Q_OBJECT
public:
    // The host of the window that holds the widget (created on first use).
    static OverlayHost *of(QWidget *widget);

    QWidget *window() const { return m_window; }
    QList<OverlayLayer *> layers() const;
    OverlayLayer *topLayer() const;

    // Adds the layer on top (below the stay-on-top layers) and shows it.
    void push(OverlayLayer *layer);
    // Takes the layer out without deleting it.
    void remove(OverlayLayer *layer);

signals:
    void layersChanged();
    // The window's size, its display or that display's scale changed.
    void metricsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class OverlayLayer;
    explicit OverlayHost(QWidget *window);
    void restack();
    void watchScreen();

    QWidget *m_window;
    QPointer<QScreen> m_screen;
    QList<QPointer<OverlayLayer>> m_layers;
};
