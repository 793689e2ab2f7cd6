#include "main.h"

#include "app_router.h"
#include "resources/widgets/shared/app_theme.h"
#include "resources/widgets/shared/toast_host.h"
#include "services/auth/firebase_app.h"
#include "services/auth/firebase_auth.h"
#include "services/crash/crash_reporting_service.h"
#include "services/crash/error_description.h"
#include "services/onboarding_preferences_service.h"
#include "tallyfox_desk_app.h"
#include "utils/detached.h"
#include "utils/preference_store.h"

#include <QMainWindow>
#include <QPointer>

namespace {

const QString kUpdaterChannel = QStringLiteral("com.morvale.tallyfox/updater");

// Asks the host for its version data; the unsupported form when the host does not answer.
QCoro::Task<channel::Value> appUpdateInfo(channel::Messenger *messenger)
{
    channel::Value info = channel::Value::object();
    if (!messenger) {
        co_return info;
    }
    try {
        channel::MethodChannel updater(messenger, kUpdaterChannel, channel::Side::App);
        auto call = updater.invokeMethod(QStringLiteral("getInfo"));
        channel::Value answer = co_await std::move(call);
        if (answer.is_object()) {
            co_return answer;
        }
    } catch (...) {
    }
    co_return info;
}

QString textOf(const channel::Value &info, const char *key)
{
    return info.contains(key) && info[key].is_string() ? QString::fromStdString(info[key].get<std::string>()) : QString();
}

QCoro::Task<void> startCrashReporting(channel::Messenger *messenger)
{
    auto infoTask = appUpdateInfo(messenger);
    const channel::Value info = co_await std::move(infoTask);
    auto init = CrashReportingService::instance().initialize(textOf(info, "build"), textOf(info, "bundleId"),
                                                              textOf(info, "version"));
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
    auto onboarding = OnboardingPreferencesService::instance().initialize();
    co_await std::move(onboarding);
    if (root) {
        root->router()->start(); // the first page: "/splash"
    }
}

} // namespace

void startApp(const AppStartContext &context)
{
    Q_INIT_RESOURCE(assets);
    installApplicationFonts();
    WidgetToastPresenter::install();
    if (!PreferenceStore::instance()) {
        PreferenceStore::setInstance(std::make_shared<SettingsPreferenceStore>());
    }
    context.window->setMinimumSize(960, 600);
    auto *root = new TallyfoxDeskApp(context.messenger, context.window);
    context.window->setCentralWidget(root);
    spawnDetached(runMain(QPointer<TallyfoxDeskApp>(root), QPointer<channel::Messenger>(context.messenger)));
}

void reportFrameworkError(std::exception_ptr error, const QString &context)
{
    FrameworkErrorDetails details;
    details.exception = describeError(error);
    details.context = context;
    CrashReportingService::instance().recordFrameworkError(details);
}
