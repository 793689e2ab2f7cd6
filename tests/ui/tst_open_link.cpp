// A link the desktop cannot open (no browser set up) is said in an error toast, not dropped.
#include "all_services.h"
#include "open_link.h"
#include "system/extensions/build_context_extension.h"
#include "utils/toast_service.h"
#include "utils/url_service.h"

#include <QtTest>

namespace {

// Takes the place of the real toast display and keeps each toast's type and text in call order, so
// a case can check both what was said and how often. The context object is ignored.
struct RecordingPresenter final : ToastPresenter {
    QList<std::pair<ToastColorType, QString>> shown;
    void showToast(ToastColorType type, QObject *, const QString &message) override { shown.append({type, message}); }
};

} // namespace

class TestOpenLink : public QObject {
    Q_OBJECT

    RecordingPresenter presenter;
    QObject screen;

private slots:
    void initTestCase() { Q_INIT_RESOURCE(assets); }
    void init()
    {
        presenter.shown.clear();
        ToastPresenter::setInstance(&presenter);
        AllServices::instance().currentScreen = [this]() -> QObject * { return &screen; };
    }
    // Both setInstance() and currentScreen hold pointers into this test object, and the service's
    // callback refers to locals of opened(), so all three are dropped after each row.
    void cleanup()
    {
        ToastPresenter::setInstance(nullptr);
        AllServices::instance().currentScreen = nullptr;
        AllServices::instance().urlService.reset();
    }

    void opened_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("desktopOpens");
        QTest::addColumn<int>("handedOver");
        QTest::addColumn<bool>("told");
        QTest::newRow("opened") << "https://apps.apple.com/app/id1" << true << 1 << false;
        QTest::newRow("no browser") << "https://apps.apple.com/app/id1" << false << 1 << true;
        // desktopOpens is true here, so a count of 0 can only mean that the link was turned away
        // before it reached the opener. No toast is expected for it either.
        QTest::newRow("not a web address") << "file:///etc/passwd" << true << 0 << false;
    }
    void opened()
    {
        QFETCH(QString, link);
        QFETCH(bool, desktopOpens);
        QFETCH(int, handedOver);
        QFETCH(bool, told);
        int calls = 0;
        AllServices::instance().urlService = std::make_shared<UrlService>([&](const QUrl &) {
            ++calls;
            return desktopOpens;
        });
        openLink(link);
        QTRY_COMPARE(calls, handedOver);
        // With handedOver at 0 the wait above passes at once, and a toast may follow the opener's
        // answer, so the event loop runs 20 ms more before toasts are counted.
        QTest::qWait(20);
        QCOMPARE(presenter.shown.size(), told ? 1 : 0);
        if (told) {
            QCOMPARE(presenter.shown.at(0).first, ToastColorType::error);
            QCOMPARE(presenter.shown.at(0).second, translate(QStringLiteral("link_open_failed")));
        }
    }
};

QTEST_MAIN(TestOpenLink)
#include "tst_open_link.moc"
