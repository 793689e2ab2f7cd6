#include "host/host_runner.h"

#include "app/ui/main.h"
#include "channel/method_channel.h"
#include "host/app_updater.h"
#include "host/help_menu.h"
#include "utils/preference_store.h"
#include "host/main_window.h"

#include <QApplication>
#include <QMenuBar>

HostRunner::HostRunner(QObject *parent) : HostRunner(Options{}, parent) {}

HostRunner::HostRunner(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_messenger(new channel::Messenger(this))
{
    if (!m_options.preferences) {
        m_options.preferences = std::make_shared<SettingsPreferenceStore>();
        // One store for the whole process: the library finds it installed and uses it too.
        if (!PreferenceStore::instance())
            PreferenceStore::setInstance(m_options.preferences);
    }
    if (!m_options.quit)
        m_options.quit = [] { QCoreApplication::quit(); };
    m_window = std::make_unique<MainWindow>(m_options.preferences.get());

    MacPlatform::Environment environment = m_options.platform;
    environment.bundle = m_options.bundle;
    environment.preferences = m_options.preferences.get();
    m_platform = new MacPlatform(m_window.get(), std::move(environment), this);
    m_updater = new AppUpdater(m_options.bundle, this);

    m_window->setCloseHides([platform = QPointer<MacPlatform>(m_platform)] {
        return platform && platform->isStatusItemShown();
    });
    connect(m_window.get(), &MainWindow::quitRequested, this, &HostRunner::quit);
    connect(m_window.get(), &MainWindow::closedToQuit, this, &HostRunner::quit);
    connect(m_platform, &MacPlatform::quitRequested, this, &HostRunner::quit);
    // Logging out or shutting down ends the program even while the window would only hide.
    connect(qApp, &QGuiApplication::commitDataRequest, m_window.get(), [window = m_window.get()] {
        window->setQuitting(true);
    });
    connect(qApp, &QCoreApplication::aboutToQuit, m_window.get(), [window = m_window.get()] {
        window->setQuitting(true);
        window->saveGeometryNow();
    });
}

HostRunner::~HostRunner()
{
    delete m_platform;
    m_platform = nullptr;
}

void HostRunner::start()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_window->placeInitially();
    m_updater->attach(m_messenger);
    m_platform->attach(m_messenger);
    // The end of launch, in order: the update item, the help item, then the menus and tray item.
    m_updater->start(m_window->appMenu(), m_window.get());
    HelpMenu::install(m_window->menuNamed(QStringLiteral("helpMenu")), m_options.bundle.name, m_options.bundle.sitePage(QStringLiteral("/help")));
    m_platform->didFinishLaunching();

    if (m_options.startLibrary)
        startApp(AppStartContext{m_window.get(), m_messenger});
    // Starting the library sets the application's font. Under the application's style sheet Qt
    // does not pass a new application font on to widgets that exist already, so the menu bar,
    // built before, takes it here: the first frame shows it as every later one does.
    m_window->menuBar()->setFont(QFont());
    m_window->show();
}

void HostRunner::activate()
{
    m_platform->showMainWindow();
}

void HostRunner::quit()
{
    m_window->setQuitting(true);
    m_window->saveGeometryNow();
    m_options.quit();
}
