#pragma once

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>

class FullscreenService;

// The main window's delegate: told when the window enters or leaves full-screen mode; it keeps
// its service's value and the window buttons in step.
class FullscreenDelegate {
public:
    explicit FullscreenDelegate(FullscreenService *service) : m_service(service) {}
    void windowDidEnterFullScreen();
    void windowDidExitFullScreen();

private:
    FullscreenService *m_service;
};

// Whether the main window is in full-screen mode (false at start). One instance per process,
// created by the start-up and held by the registry; views listen to `valueChanged`.
class FullscreenService : public QObject {
    Q_OBJECT
public:
    enum class WindowButton { close, miniaturize, zoom };
    // Places one standard window button at an offset from the window's top-left corner. Empty
    // where the window system places its own buttons.
    using ButtonMover = std::function<void(WindowButton button, QPointF offset)>;

    explicit FullscreenService(ButtonMover moveButton = {}, QObject *parent = nullptr);
    ~FullscreenService() override;

    bool value() const { return m_value; }
    void setValue(bool value);

    // The receiver of the window's notifications.
    FullscreenDelegate *delegate() const { return m_delegate.get(); }

signals:
    void valueChanged(bool value);

private:
    friend class FullscreenDelegate;
    // The close, minimise and zoom buttons at x 22, 42 and 62 and the given y.
    void setButtonPositions(double y);

    bool m_value = false;
    ButtonMover m_moveButton;
    std::unique_ptr<FullscreenDelegate> m_delegate;
};
