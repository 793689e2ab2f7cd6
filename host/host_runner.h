#pragma once

#include <QObject>
#include <memory>

namespace channel { class Messenger; }
class MainWindow;

// Owns the native side of the process: the main window, the messenger and the host's ends of
// the platform and updater channels. Starts the application library.
class HostRunner : public QObject {
    Q_OBJECT
public:
    explicit HostRunner(QObject *parent = nullptr);
    ~HostRunner() override;

    void start();
    MainWindow *window() const { return m_window.get(); }
    channel::Messenger *messenger() const { return m_messenger; }

private:
    void attachUpdaterChannel();

    channel::Messenger *m_messenger;
    std::unique_ptr<MainWindow> m_window;
};
