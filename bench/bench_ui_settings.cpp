// The settings page opened and first painted with 50 report subscriptions; one toggle repainted
// with 100; the store-version check over 500 applications with instant stubs (reports the
// longest event-loop stall as a counter).

#include "resources/widgets/dialogs/version_check_dialog.h"
#include "resources/widgets/shared/liquid_glass_toggle.h"
#include "resources/widgets/shared/motion.h"
#include "routes/settings/global_settings_route.h"
#include "routes/settings/widgets/reports/report_subscription_tile.h"
#include "routes/settings/widgets/reports/reports_settings_section.h"
#include "services/server_communication/report_subscription_server_service.h"
#include "support/backend_fakes.h"
#include "support/scripted_http_server.h"
#include "system/language/app_localizations.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace std::chrono_literals;

namespace {

// The first arg fills all three %1 markers, so the id and both recipients share the index. Entry
// 43 is s43, channel email (43 % 3 = 1), weekday 43 % 7 + 1 = 2; entry 42 is slack on weekday 1.
JsonList subscriptions(int n)
{
    JsonList list;
    for (int i = 0; i < n; ++i) {
        list.push_back(Json::parse(QStringLiteral(R"({"id":"s%1","channel":"%2","frequency":"weekly","weekday":%3,"hour":9,)"
R"("recipients":["a%1@example.com","b%1@example.com"],"enabled":true,"nextRunAt":"2030-01-01T09:00:00Z"})")
                                       .arg(i)
                                       .arg(i % 3 ? "email" : "slack")
                                       .arg(i % 7 + 1)
                                       .toStdString()));
    }
    return list;
}

// Stubs for everything the reports section loads. The page benchmark leaves the endpoint null
// because it only reads; the toggle benchmark passes one, since a toggle is sent to the server.
ReportsSettingsBloc::Sources instantSources(int n, std::shared_ptr<ReportSubscriptionServerService> endpoint = nullptr)
{
    ReportsSettingsBloc::Sources s;
    s.backend.endpoint = std::move(endpoint);
    s.backend.teamId = [] { return std::optional<QString>("t1"); };
    // The maps are read into records here, as the endpoint reads its answer.
    s.fetchAll = [n](QString) -> QCoro::Task<QList<ReportSubscription>> {
        // Nothing in this coroutine suspends, so it finishes within the call and reads the
        // captured n while the lambda still exists.
        QList<ReportSubscription> records;
        for (const Json &map : subscriptions(n)) records.append(ReportSubscription::fromMap(map));
        co_return records;
    };
    s.localTimezone = []() -> QCoro::Task<QString> { co_return QStringLiteral("UTC"); };
    s.applications = [] { return QList<Application>(); };
    s.currentUserEmail = [] { return QString(); };
    return s;
}

// Has no time limit, so callers must pass a condition that is certain to come true. It does not
// wait for events either: with none pending it tests the condition again at once.
void spinUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_SettingsPageOpenAndFirstPaint(benchmark::State &state)
{
    // The page opens inside a window that is already on screen, as it does in the application;
    // its first picture is taken once the reports are in and the layout has settled.
    GlobalSettingsRoute::reportSources = [] { return instantSources(50); };
    QWidget window;
    window.resize(1100, 900);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        auto *route = new GlobalSettingsRoute(MainWindowLink{}, {}, &window);
        route->setGeometry(window.rect());
        route->show();
        // The section pointer is tested first because it may still be null. The count must equal
        // the number given to instantSources.
        spinUntil([&] { return route->reportsSection() && route->reportsSection()->tiles().size() == 50; });
        // Delivers the layout requests posted while the tiles were added, so the grab shows their
        // final places.
        QCoreApplication::sendPostedEvents();
        QPixmap shot = window.grab();
        benchmark::DoNotOptimize(shot);
        // Removing the page is not part of opening it, so it goes untimed. The explicit delete
        // leaves the window empty for the next iteration.
        state.PauseTiming();
        delete route;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    GlobalSettingsRoute::reportSources = {};
}
BENCHMARK(BM_SettingsPageOpenAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ToggleRepaint100(benchmark::State &state)
{
    testkit::ScriptedHttpServer server;
    server.setHandler([](const testkit::RecordedRequest &r) -> std::optional<testkit::ScriptedResponse> {
        // The stub echoes the request: a body containing "true" anywhere answers as enabled, and
        // the last path segment becomes the id, so a path ending in /s42 answers for s42.
        const bool on = r.body.contains("true");
        const QString id = r.path.section('/', -1);
        return testkit::ScriptedResponse::json(200, QStringLiteral(R"({"id":"%1","channel":"email","enabled":%2})")
                                                        .arg(id, on ? "true" : "false")
                                                        .toUtf8());
    });
    // Server, session and endpoint are declared before the section and are therefore destroyed
    // after it.
    testkit::FakeAuthTokenProvider session;
    session.token = "tok";
    auto endpoint = std::make_shared<ReportSubscriptionServerService>(&session);
    endpoint->setBaseUrl(server.baseUrl().toString() + "/api/v1");
    ReportsSettingsSection section(MainWindowLink{}, instantSources(100, endpoint), [] { return true; });
    section.resize(720, 9000);
    section.show();
    spinUntil([&] { return section.tiles().size() == 100; });
    // Matches the sample data, where every subscription is enabled. The first iteration therefore
    // sends false, and each later one flips the switch again, so the wait below always sees a real
    // change.
    bool enabled = true;
    for (auto _ : state) {
        enabled = !enabled;
        ReportSubscriptionTile *tile = section.tileFor("s42");
        section.bloc()->add(ToggleEnabledReportsSettingsEvent{tile->subscription(), enabled});
        // The optimistic state: the switch shows the new position, then one repaint.
        spinUntil([&] { return tile->enableSwitch()->value() == enabled; });
        QCoreApplication::sendPostedEvents(); // the layout pass and repaint that follow
        QPixmap shot = tile->grab();
        benchmark::DoNotOptimize(shot);
        // The server's answer is awaited untimed. Otherwise its handling would run into the next
        // iteration, whose toggle would meet a subscription that is still busy.
        state.PauseTiming();
        spinUntil([&] { return !section.bloc()->isBusy("s42"); });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToggleRepaint100)->Unit(benchmark::kMillisecond);

void BM_VersionCheck500(benchmark::State &state)
{
    QList<Application> apps;
    for (int i = 0; i < 500; ++i) {
        Application::Fields f;
        f.id = QStringLiteral("a%1").arg(i);
        f.appId = QString::number(100000 + i);
        f.appName = QStringLiteral("Application number %1").arg(i);
        apps.append(Application(f));
    }
    VersionCheckDialog::Hooks hooks;
    // Counts calls across all iterations. Every third call reports version 2.0, which makes 166
    // hits in the first 500 calls.
    int n = 0;
    hooks.newerVersion = [&n](Application) -> QCoro::Task<std::optional<QString>> {
        co_return (++n % 3 == 0) ? std::optional<QString>("2.0") : std::nullopt;
    };
    hooks.createVersion = [](Application) -> QCoro::Task<void> { co_return; };
    hooks.sleep = [](std::chrono::milliseconds) -> QCoro::Task<void> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer; // a 0 s wait still goes through the event loop
    };
    QWidget window;
    window.resize(1100, 800);
    window.show();
    QCoreApplication::processEvents(); // the window's own first expose is not the check's
    // Both maxima live outside the loop, so the counters show the worst value over all iterations,
    // in whole milliseconds, and not an average.
    qint64 worstStall = 0;
    qint64 firstFrame = 0;
    for (auto _ : state) {
        // The builder lambda hands the dialog out through this pointer, so it must have run before
        // the wait below uses it.
        VersionCheckDialog *dialog = nullptr;
        openBlurDialog([&](DialogScope scope) { return dialog = new VersionCheckDialog(apps, hooks, scope); }, &window, true);
        // The dialog's first frame (mostly the blurred backdrop, measured on its own in
        // bench_ui_pieces) is counted apart from the stalls of the check.
        QElapsedTimer frame;
        frame.start();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        firstFrame = std::max(firstFrame, frame.elapsed());
        QElapsedTimer beat;
        // Started only after the first frame, so that frame cannot count as a stall. restart()
        // returns the time since the previous tick: ticks at 3 ms and 20 ms give 17, with the
        // timer's own 1 ms interval included.
        beat.start();
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            worstStall = std::max(worstStall, beat.restart());
        });
        ticker.start();
        spinUntil([&] { return !dialog->checkRunning(); });
        // Stops before the dialog is dismissed, so closing it does not enter the stall figure.
        ticker.stop();
        dialog->model()->rowCount();
        window.findChild<BlurDialogLayer *>()->dismiss();
        QCoreApplication::processEvents();
    }
    state.counters["worst_stall_ms"] = double(worstStall);
    state.counters["first_frame_ms"] = double(firstFrame);
}
// A fixed count replaces the library's own search for one; each iteration opens a dialog and
// checks all 500 applications.
BENCHMARK(BM_VersionCheck500)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication reads it, and unconditionally, so these benchmarks always run
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(assets);
    // The language is fixed before any widget is built, so text and its layout do not vary with
    // the machine's locale.
    AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
    Motion::setStill(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
