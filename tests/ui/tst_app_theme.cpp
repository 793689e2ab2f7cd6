#include "resources/widgets/shared/app_theme.h"
#include "support/fake_appearance.h"
#include "support/in_memory_preference_store.h"
#include "system/theme/current_theme.h"
#include "system/theme/system_appearance.h"
#include "system/theme/theme_custom_cubit.h"
#include "system/theme/theme_service.h"
#include "utils/preference_keys.h"

#include <QApplication>
#include <QPalette>
#include <QTest>

using testkit::FakeAppearance;

class TestAppTheme : public QObject {
    Q_OBJECT
private slots:
    void followsTheCubitAndTheDesktop()
    {
        auto store = std::make_shared<testkit::InMemoryPreferenceStore>();
        PreferenceStore::setInstance(store);
        ThemeService::instance().initialize();
        store->setInt(prefkeys::selectedTheme, 2);
        FakeAppearance appearance;
        ThemeCustomCubit cubit(&appearance);
        bindThemeCubit(&cubit, &appearance, std::chrono::milliseconds(0));
        QVERIFY(!CurrentTheme::instance().isDark());
        QCOMPARE(QApplication::palette().color(QPalette::Window), CustomThemes::lightTheme().background);

        appearance.change(true);
        QVERIFY(CurrentTheme::instance().isDark());
        QCOMPARE(QApplication::palette().color(QPalette::Window), CustomThemes::darkTheme().background);
        QCOMPARE(cubit.getCurrentTheme(), ThemeType::system);

        cubit.changeTheme(ThemeType::light);
        appearance.change(true); // a fixed mode stays put
        QVERIFY(!CurrentTheme::instance().isDark());
        QCOMPARE(store->getInt(prefkeys::selectedTheme), std::optional<qint64>(0));
    }
};

QTEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
