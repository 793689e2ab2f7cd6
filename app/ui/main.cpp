#include "main.h"

#include "all_services.h"
#include "app_router.h"
#include "fullscreen_window_delegate.h"
#include "run_check.h"
#include "resources/widgets/shared/app_theme.h"
#include "resources/widgets/shared/toast_host.h"
#include "resources/widgets/team/team_avatar_picker.h"
#include "services/auth/firebase_app.h"
#include "services/auth/firebase_auth.h"
#include "services/crash/crash_reporting_service.h"
#include "services/crash/error_description.h"
#include "services/platform/app_updater_service.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/preferences/onboarding_preferences_service.h"
#include "tallyfox_desk_app.h"
#include "utils/detached.h"
#include "utils/fullscreen_service.h"
#include "utils/preference_store.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

namespace {

QCoro::Task<void> startCrashReporting(channel::Messenger *messenger)
{
    // The host's version data; the unsupported form (empty texts) when the host does not answer.
    const AppUpdaterService updater(messenger);
    auto infoTask = updater.getInfo();
    const AppUpdateInfo info = co_await std::move(infoTask);
    auto init = CrashReportingService::instance().initialize(info.build(), info.bundleId(), info.version());
    co_await std::move(init);
    installCrashReportingTaskHook();
    // The signed-in user's id goes with every report.
    if (FirebaseAuth *auth = FirebaseApp::auth()) {
        auto report = [auth] {
            const auto user = auth->currentUser();
            CrashReportingService::instance().setUser(user ? std::optional<QString>(user->uid) : std::nullopt);
        };
        QObject::connect(auth, &FirebaseAuth::authStateChanged, auth, report);
        report();
    }
}

// The start-up steps that wait; the root is already in the window and shows its background.
QCoro::Task<void> runMain(QPointer<TallyfoxDeskApp> root, QPointer<channel::Messenger> messenger)
{
    auto app = FirebaseApp::initializeApp(FirebaseOptions::fromEnvironment());
    co_await std::move(app);
    try {
        auto crash = startCrashReporting(messenger.data());
        co_await std::move(crash);
    } catch (...) {
        // Crash reporting is optional: the application starts without it.
    }
    auto filters = FilterPreferencesService::instance().initialize();
    co_await std::move(filters);
    auto refresh = AutoRefreshPreferencesService::instance().initialize();
    co_await std::move(refresh);
    auto onboarding = OnboardingPreferencesService::instance().initialize();
    co_await std::move(onboarding);
    if (!root) {
        co_return;
    }
    // The full-screen flag follows the host's window for the life of the process. The window
    // system draws the window buttons itself, so there is nothing to move.
    auto *fullscreen = new FullscreenService(qApp);
    if (QWidget *window = root->window()) {
        new FullscreenWindowDelegate(window, fullscreen->delegate());
    }
    AllServices::instance().fullscreenService = fullscreen;
    root->router()->start(); // the first page: "/splash"
}

} // namespace

void startApp(const AppStartContext &context)
{
    Q_INIT_RESOURCE(assets);
    installApplicationFonts();
    TeamAvatarPicker::presetAddresses(); // the preset team avatars come from the application's own copies
    WidgetToastPresenter::install();
    if (!PreferenceStore::instance()) {
        PreferenceStore::setInstance(std::make_shared<SettingsPreferenceStore>());
    }
    context.window->setMinimumSize(960, 600);
    auto *root = new TallyfoxDeskApp(context.messenger, context.window);
    context.window->setCentralWidget(root);
    AllServices &services = AllServices::instance();
    services.setMessenger(context.messenger);
    // Toasts of background failures appear over the screen shown at that moment.
    services.currentScreen = [shown = QPointer<TallyfoxDeskApp>(root)]() -> QObject * {
        if (!shown) {
            return nullptr;
        }
        if (RoutePage *page = shown->router()->currentPage()) {
            return page;
        }
        return shown.data();
    };
    startRunCheckIfAsked(root);
    spawnDetached(runMain(QPointer<TallyfoxDeskApp>(root), QPointer<channel::Messenger>(context.messenger)));
}

void reportFrameworkError(std::exception_ptr error, const QString &context)
{
    FrameworkErrorDetails details;
    details.exception = describeError(error);
    details.context = context;
    CrashReportingService::instance().recordFrameworkError(details);
}
