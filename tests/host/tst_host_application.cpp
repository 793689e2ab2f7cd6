/*
 * Checks that an exception leaving an event handler is reported as a framework error while the
 * event loop goes on. An object that throws on one event type and counts another is driven through
 * posted and directly sent events, and main runs it all under HostApplication, the class being
 * tested. Each test gets a new preference store and a new fake crash backend, which must be in
 * place before the crash reporting service is initialized; the reports are then read from that
 * backend.
 */
#include "host/host_application.h"
#include "services/crash/crash_reporting_service.h"
#include "support/await.h"
#include "support/fake_crashlytics_backend.h"
#include "support/in_memory_preference_store.h"

#include <QEvent>
#include <QtTest>

#include <stdexcept>

namespace {

// Types above QEvent::User cannot clash with Qt's own.
const QEvent::Type kThrowEvent = QEvent::Type(QEvent::User + 1);
const QEvent::Type kCountEvent = QEvent::Type(QEvent::User + 2);

// Throws from its event handler on kThrowEvent; counts kCountEvent.
class Faulty : public QObject {
public:
    int counted = 0;
    bool event(QEvent *e) override
    {
        if (e->type() == kThrowEvent) throw std::runtime_error("handler failed");
        if (e->type() == kCountEvent) {
            ++counted;
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

class TestHostApplication : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::ScopedPreferenceStore> prefs;
    std::unique_ptr<testkit::ScopedFakeCrashlytics> fake;

private slots:
    void init()
    {
        prefs = std::make_unique<testkit::ScopedPreferenceStore>();
        fake = std::make_unique<testkit::ScopedFakeCrashlytics>();
        // Awaited, so that reporting is ready before a test throws.
        testkit::await(CrashReportingService::instance().initialize(
            QStringLiteral("3"), QString::fromLatin1(CrashReportingService::kReleaseBundleId), QStringLiteral("1.0.0")));
    }
    void cleanup()
    {
        fake.reset();
        prefs.reset();
    }

    void handlerExceptionIsReportedAndTheLoopContinues()
    {
        Faulty target;
        // postEvent takes ownership, so these events are allocated with new; sendEvent below does
        // not, and its event lives on the stack.
        QCoreApplication::postEvent(&target, new QEvent(kThrowEvent));
        QCoreApplication::postEvent(&target, new QEvent(kCountEvent));
        QCoreApplication::processEvents();
        // The throwing event comes first in the queue, so a count of 1 shows that the event behind
        // it was still delivered.
        QCOMPARE(target.counted, 1);
        QTRY_COMPARE(fake->backend().frameworkErrors.size(), 1);
        const FrameworkErrorDetails details = fake->backend().frameworkErrors.first();
        QCOMPARE(details.exception.text, QStringLiteral("handler failed"));
        // The text of a type name differs between compilers, so only a part of it is compared.
        QVERIFY2(details.exception.type.contains(QStringLiteral("runtime_error")), qPrintable(details.exception.type));
        // Faulty has no Q_OBJECT macro, so its meta object gives the class name QObject.
        QVERIFY2(details.context.contains(QStringLiteral("QObject")), qPrintable(details.context));
    }

    void directSendReturnsUnhandled()
    {
        Faulty target;
        QEvent event(kThrowEvent);
        // The throw leaves the handler without a result, and the sender gets false, as for an
        // event nobody handled.
        QVERIFY(!QCoreApplication::sendEvent(&target, &event));
        QTRY_COMPARE(fake->backend().frameworkErrors.size(), 1);
    }
};

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A plain QApplication here would let the exceptions pass through and end the test program.
    HostApplication app(argc, argv);
    TestHostApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_host_application.moc"
