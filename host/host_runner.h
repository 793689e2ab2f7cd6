#pragma once

#include "host/bundle_info.h"
#include "host/mac_platform.h"

#include <QObject>
#include <functional>
#include <memory>

namespace channel { class Messenger; }
class AppUpdater;
class PreferenceStore;
class MainWindow;

// Owns the native side of the process: the main window, the messenger and the host's ends of
// the platform and updater channels. Starts the application library.
class HostRunner : public QObject {
    Q_OBJECT
public:
    struct Options {
        BundleInfo bundle = BundleInfo::fromBuild();
        // Default: the user's preference file, which the application library then shares.
        std::shared_ptr<PreferenceStore> preferences;
        MacPlatform::Environment platform;        // its bundle and preferences come from above
        std::function<void()> quit;               // default: end the event loop
        bool startLibrary = true;                 // false: the window stays empty (tests)
    };

    explicit HostRunner(QObject *parent = nullptr);
    explicit HostRunner(Options options, QObject *parent = nullptr);
    ~HostRunner() override;

    void start();
    // Brings the main window to the front (a later launch of the program asked for it).
    void activate();
    // Ends the program: closing the window no longer hides it.
    void quit();

    MainWindow *window() const { return m_window.get(); }
    channel::Messenger *messenger() const { return m_messenger; }
    MacPlatform *platform() const { return m_platform; }
    AppUpdater *updater() const { return m_updater; }

private:
    Options m_options;
    channel::Messenger *m_messenger;
    std::unique_ptr<MainWindow> m_window;
    MacPlatform *m_platform = nullptr;
    AppUpdater *m_updater = nullptr;
};
