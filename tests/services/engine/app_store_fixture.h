#pragma once

#include "services/engine/aso_service.h"
#include "services/crash/crash_reporting_service.h"

#include "support/await.h"
#include "support/fake_crashlytics_backend.h"
#include "support/in_memory_preference_store.h"
#include "support/scripted_http_server.h"

#include <memory>

// The set-up of the App Store tests: preferences in memory, crash reporting started as in a
// release build on a fake backend (cleared of what starting recorded), and an AsoService whose
// App Store requests go to a scripted server. Test classes call setUp() from init() and
// tearDown() from cleanup().
class AppStoreFixture {
protected:
    std::unique_ptr<testkit::ScopedPreferenceStore> prefs;
    std::unique_ptr<testkit::ScopedFakeCrashlytics> fake;
    std::unique_ptr<testkit::ScriptedHttpServer> server;
    std::unique_ptr<AsoService> service;

    void setUp()
    {
        prefs = std::make_unique<testkit::ScopedPreferenceStore>();
        fake = std::make_unique<testkit::ScopedFakeCrashlytics>();
        testkit::await(CrashReportingService::instance().initialize(
            QStringLiteral("3"), QString::fromLatin1(CrashReportingService::kReleaseBundleId), QStringLiteral("1.0.1")));
        fake->backend().clear();
        server = std::make_unique<testkit::ScriptedHttpServer>();
        service = std::make_unique<AsoService>();
        service->itunes().baseUrl = server->baseUrl();
    }
    void tearDown()
    {
        service.reset();
        server.reset();
        fake.reset();
        prefs.reset();
    }
};
