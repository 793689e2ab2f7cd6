#include "utils/toast_service.h"
#include "utils/url_service.h"
#include "support/await.h"

#include <QTest>

namespace {

struct RecordingPresenter final : ToastPresenter {
    // Kept in call order, so toastStyles can match each index to one call.
    QList<std::pair<ToastColorType, QString>> shown;
    void showToast(ToastColorType type, QObject *, const QString &message) override { shown.append({type, message}); }
};

} // namespace

class TestUrlAndToastServices : public QObject {
    Q_OBJECT
private slots:
    void checkedUrl_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://example.com/help" << true;
        QTest::newRow("http") << "http://example.com" << true;
        // QUrl turns the scheme into lower case when parsing, so this counts as https.
        QTest::newRow("upper-case scheme") << "HTTPS://example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("local path") << "/usr/bin/xterm" << false;
        QTest::newRow("option-like") << "--help" << false;
        QTest::newRow("other scheme") << "javascript:alert(1)" << false;
        // The scheme alone is not enough; a host is needed too.
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("empty") << "" << false;
    }
    void checkedUrl()
    {
        QFETCH(QString, link);
        QFETCH(bool, accepted);
        QList<QUrl> opened;
        UrlService service([&](const QUrl &url) {
            opened.append(url);
            return true;
        });
        // A rejected link must finish without an exception, since await would pass one on and fail
        // the row.
        testkit::await(service.open(link));
        QCOMPARE(opened.size(), accepted ? 1 : 0);
    }

    void desktopRefusalReachesTheCaller()
    {
        // False stands for a desktop that refused. The link itself is acceptable, so the exception
        // can come only from this answer.
        UrlService service([](const QUrl &) { return false; });
        QVERIFY_THROWS_EXCEPTION(UrlOpenException, testkit::await(service.open("https://example.com")));
    }

    void toastStyles()
    {
        RecordingPresenter presenter;
        ToastService toasts(&presenter);
        QObject context;
        // Without a context object the toast is dropped before it reaches the presenter.
        toasts.showError("no context");
        toasts.showSuccess("no context");
        QVERIFY(presenter.shown.isEmpty());
        toasts.showError("e", &context);
        toasts.showSuccess("s", &context);
        toasts.show(&context, "default");
        toasts.show(&context, "w", ToastType::warning);
        toasts.show(&context, "x", ToastType::error);
        QCOMPARE(presenter.shown.size(), 5);
        QCOMPARE(presenter.shown[0].first, ToastColorType::error);
        QCOMPARE(presenter.shown[1].first, ToastColorType::success);
        QCOMPARE(presenter.shown[2].first, ToastColorType::success); // info is the first kind
        QCOMPARE(presenter.shown[3].first, ToastColorType::warning);
        QCOMPARE(presenter.shown[4].first, ToastColorType::error);
        QCOMPARE(toastTypeName(ToastType::info), QStringLiteral("ToastType.info"));
        QCOMPARE(toastColorTypeName(ToastColorType::warning), QStringLiteral("ToastColorType.warning"));
        // fromRgba reads the value as alpha, red, green, blue, so the leading FF means fully
        // opaque.
        QCOMPARE(toastColor(ToastColorType::error), QColor::fromRgba(0xFFE53E3E));
        QCOMPARE(toastColor(ToastColorType::success), QColor::fromRgba(0xFF38A169));
    }
};

QTEST_GUILESS_MAIN(TestUrlAndToastServices)
#include "tst_url_service.moc"
