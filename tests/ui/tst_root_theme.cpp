#include "tallyfox_desk_app.h"

#include "support/fake_appearance.h"
#include "support/in_memory_preference_store.h"
#include "system/theme/current_theme.h"
#include "system/theme/system_appearance.h"
#include "system/theme/theme_custom_cubit.h"
#include "system/theme/theme_service.h"
#include "system/theme/theme_type.h"
#include "utils/preference_keys.h"

#include <QApplication>
#include <QPalette>
#include <QTest>

using testkit::FakeAppearance;

// The running application's root in the "system" theme: the desktop switching to dark while the
// window stays in front turns the application dark, blended in, without leaving the window.
class TestRootTheme : public QObject {
    Q_OBJECT
private slots:
    void followsTheDesktopWhileInFront()
    {
        auto store = std::make_shared<testkit::InMemoryPreferenceStore>();
        PreferenceStore::setInstance(store);
        ThemeService::instance().initialize();
        store->setInt(prefkeys::selectedTheme, 2); // system
        FakeAppearance appearance;
        SystemAppearance::setInstance(&appearance);
        {
            TallyfoxDeskApp root(nullptr);
            root.show();
            QCOMPARE(root.themeCubit()->getCurrentTheme(), ThemeType::system);
            QVERIFY(!CurrentTheme::instance().isDark());
            QCOMPARE(QApplication::palette().color(QPalette::Window), CustomThemes::lightTheme().background);

            appearance.change(true);
            // Blended in over a short animation, then exactly the dark theme.
            QTRY_COMPARE(QApplication::palette().color(QPalette::Window), CustomThemes::darkTheme().background);
            QVERIFY(CurrentTheme::instance().isDark());

            appearance.change(false);
            QTRY_COMPARE(QApplication::palette().color(QPalette::Window), CustomThemes::lightTheme().background);
        }
        SystemAppearance::setInstance(nullptr);
    }
};

QTEST_MAIN(TestRootTheme)
#include "tst_root_theme.moc"
