// What the start-up prepares before the first page: the preference services loaded from the
// store, the host channels handed to the registry, and the full-screen flag following the window.
#include "all_services.h"
#include "app_router.h"
#include "host/host_runner.h"
#include "host/main_window.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/preferences/onboarding_preferences_service.h"
#include "support/in_memory_preference_store.h"
#include "tallyfox_desk_app.h"
#include "utils/fullscreen_service.h"

#include <QApplication>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>

class TestHostStartupServices : public QObject {
    Q_OBJECT
private slots:
    void startUpPreparesTheServices()
    {
        auto store = std::make_shared<testkit::InMemoryPreferenceStore>();
        store->setDouble(QStringLiteral("worker_panel_width"), 300);
        store->setInt(QStringLiteral("auto_refresh_worker_count"), 2);
        testkit::ScopedPreferenceStore prefs(store);

        HostRunner runner;
        runner.start();
        // The menu bar, built before the library set the application's font, shows that font
        // from the first frame.
        const QFontInfo barFont(runner.window()->menuBar()->font());
        const QFontInfo appFont(QApplication::font());
        QCOMPARE(barFont.family(), appFont.family());
        QCOMPARE(barFont.pixelSize(), appFont.pixelSize());
        AllServices &services = AllServices::instance();
        QTRY_VERIFY(services.fullscreenService != nullptr);
        QCOMPARE(services.messenger(), runner.messenger());

        // The preference services read the store once start-up has loaded them.
        QCOMPARE(FilterPreferencesService::instance().getWorkerPanelWidth(), 300.0);
        QCOMPARE(AutoRefreshPreferencesService::instance().getWorkerCount(), 2);

        // Toasts of background failures go over the page the router shows.
        auto *root = qobject_cast<TallyfoxDeskApp *>(runner.window()->centralWidget());
        QVERIFY(root);
        QTRY_VERIFY(root->router()->currentPage() != nullptr);
        QVERIFY(services.currentScreen);
        QCOMPARE(services.currentScreen(), static_cast<QObject *>(root->router()->currentPage()));

        // Entering and leaving full screen twice ends with the flag false; each change is told.
        FullscreenService *fullscreen = services.fullscreenService;
        QCOMPARE(fullscreen->value(), false);
        QSignalSpy changes(fullscreen, &FullscreenService::valueChanged);
        for (int round = 0; round < 2; ++round) {
            runner.window()->showFullScreen();
            QCOMPARE(fullscreen->value(), true);
            runner.window()->showNormal();
            QCOMPARE(fullscreen->value(), false);
        }
        QCOMPARE(changes.count(), 4);
        // A window change that is not full screen leaves the flag alone.
        runner.window()->showMaximized();
        QCOMPARE(fullscreen->value(), false);
        QCOMPARE(changes.count(), 4);
    }
};

QTEST_MAIN(TestHostStartupServices)
#include "tst_host_startup_services.moc"
