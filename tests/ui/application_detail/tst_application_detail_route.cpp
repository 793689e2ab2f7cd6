// The route the main window puts in its content area: built from an application, a change
// callback and the refresh-on-open flag; it owns the state machine and the page.
#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_route.h"
#include "routes/application_detail/application_detail_view.h"

#include <QTest>

class TestApplicationDetailRoute : public QObject {
    Q_OBJECT

private slots:
    void buildsItsPageAndClosesItsStateMachine()
    {
        Application::Fields f;
        f.id = QStringLiteral("a1");
        f.appName = QStringLiteral("Solo");
        f.countries = {QStringLiteral("de")};
        int changed = 0;
        auto route = std::make_unique<ApplicationDetailRoute>(Application(f), [&] { ++changed; }, true);
        QCOMPARE(route->objectName(), QStringLiteral("ApplicationDetailRoute"));
        QVERIFY(route->startRefresh());
        QVERIFY(route->view());
        QCOMPARE(route->bloc()->application().id(), QStringLiteral("a1"));
        QCOMPARE(route->bloc()->selectedCountry(), std::optional<QString>(QStringLiteral("de")));
        // Building the route changes nothing; what the refresh it starts reports depends on how
        // far it got, but once the route is gone nothing is reported any more.
        QCOMPARE(changed, 0);
        route->show();
        QTest::qWait(20);
        QPointer<ApplicationDetailBloc> bloc = route->bloc();
        route.reset();
        QVERIFY(!bloc);
        const int reported = changed;
        QTest::qWait(50);
        QCOMPARE(changed, reported);
    }
};

QTEST_MAIN(TestApplicationDetailRoute)
#include "tst_application_detail_route.moc"
