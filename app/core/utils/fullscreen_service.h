#pragma once

#include <QObject>

#include <memory>

class FullscreenService;

// The main window's delegate: told when the window enters or leaves full-screen mode; it keeps
// its service's value in step. (The window system draws and places the window buttons itself.)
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
    explicit FullscreenService(QObject *parent = nullptr);
    ~FullscreenService() override;

    bool value() const { return m_value; }
    void setValue(bool value);

    // The receiver of the window's notifications.
    FullscreenDelegate *delegate() const { return m_delegate.get(); }

signals:
    void valueChanged(bool value);

private:
    bool m_value = false;
    std::unique_ptr<FullscreenDelegate> m_delegate;
};
