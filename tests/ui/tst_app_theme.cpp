#include "resources/widgets/shared/app_theme.h"
#include "support/fake_appearance.h"
#include "support/in_memory_preference_store.h"
#include "system/theme/current_theme.h"
#include "system/theme/system_appearance.h"
#include "system/theme/theme_custom_cubit.h"
#include "system/theme/theme_service.h"
#include "utils/preference_keys.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testkit::FakeAppearance;

namespace {

// Qt's animations on a clock of the test's own: time passes only in run().
class SteppedAnimationDriver final : public QAnimationDriver {
public:
    qint64 elapsed() const override { return m_now; }
    // Lets `ms` pass in frames of 16 ms, the posted events handled after each.
    void run(int ms)
    {
        for (int passed = 0; passed < ms; passed += 16) {
            QCoreApplication::processEvents();
            m_now += 16;
            advance();
        }
        QCoreApplication::processEvents();
    }

private:
    qint64 m_now = 0;
};

} // namespace

Q_DECLARE_METATYPE(ThemeType)

class TestAppTheme : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    std::unique_ptr<DesktopAppearance> m_desktop;
    SteppedAnimationDriver m_frames;

private slots:
    void initTestCase()
    {
        // The desktop as under Xvfb: no session bus, no GTK settings, a light style palette.
        // The reader is made before any theme sets the application's palette, as at start-up.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("GTK_THEME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        m_desktop = std::make_unique<DesktopAppearance>();
        m_frames.install();
    }

    void cleanupTestCase() { m_frames.uninstall(); }

    // The desktop gives no light/dark preference: the themes the application applies (each frame
    // of the blend a new palette) are not taken for a change of the desktop, so a switch ends in
    // one state, and "system" follows the desktop's light, not the palette on screen.
    void aSwitchEndsInOneStateWithoutADesktopPreference_data()
    {
        QTest::addColumn<ThemeType>("from");
        QTest::addColumn<ThemeType>("to");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark to light") << ThemeType::dark << ThemeType::light << false;
        QTest::newRow("light to dark") << ThemeType::light << ThemeType::dark << true;
        QTest::newRow("dark to system") << ThemeType::dark << ThemeType::system << false;
        QTest::newRow("system to dark") << ThemeType::system << ThemeType::dark << true;
    }

    void aSwitchEndsInOneStateWithoutADesktopPreference()
    {
        QFETCH(ThemeType, from);
        QFETCH(ThemeType, to);
        QFETCH(bool, dark);
        auto store = std::make_shared<testkit::InMemoryPreferenceStore>();
        PreferenceStore::setInstance(store);
        ThemeService::instance().initialize();
        store->setInt(prefkeys::selectedTheme, int(from));
        ThemeCustomCubit cubit(m_desktop.get());
        bindThemeCubit(&cubit, m_desktop.get(), std::chrono::milliseconds(200));
        m_frames.run(1000);
        QCOMPARE(cubit.getCurrentTheme(), from);

        QSignalSpy states(&cubit, &BlocBase::stateChanged);
        cubit.changeTheme(to);
        m_frames.run(1000);
        QCOMPARE(states.count(), 1);
        QCOMPARE(cubit.getCurrentTheme(), to);
        QCOMPARE(CurrentTheme::instance().isDark(), dark);
        const CustomThemes &palette = dark ? CustomThemes::darkTheme() : CustomThemes::lightTheme();
        QCOMPARE(QApplication::palette().color(QPalette::Window), palette.background);
        QCOMPARE(store->getInt(prefkeys::selectedTheme), std::optional<qint64>(int(to)));
    }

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
