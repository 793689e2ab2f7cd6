/*
 * Checks how a saved mode and the desktop's brightness and accent become the theme in use, and how
 * the palettes behind it are built, copied and blended. The mode tests put a number in an
 * in-memory store, build a cubit over a fake desktop and look at the state it starts in or
 * switches to. The portal and GTK tests go one step lower and check how raw desktop settings
 * become a brightness or a colour. The rest work on the palettes alone. The store, the theme
 * service and the fake desktop are shared, so they are set back before every test.
 */
#include "support/fake_appearance.h"
#include "support/in_memory_preference_store.h"
#include "system/theme/custom_themes.h"
#include "system/theme/system_appearance.h"
#include "system/theme/theme_custom_cubit.h"
#include "system/theme/theme_service.h"
#include "utils/preference_keys.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using testkit::FakeAppearance;

class TestTheme : public QObject {
    Q_OBJECT
private:
    std::shared_ptr<testkit::InMemoryPreferenceStore> m_store;
    // Outlives the cubits, which are locals of the tests and hold a pointer to it. It is not made
    // anew for each test, so fields that a test changes are set back in init().
    FakeAppearance m_appearance;

private slots:
    void initTestCase()
    {
        // The desktop readers made here must not find the developer's own desktop portal.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // With no bus address set, a D-Bus client can still find the session bus through its
        // socket in the runtime directory, so both variables have to go.
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // Qt Test calls this before each test function and again before each data row, so a mode saved
    // by one row does not reach the next.
    void init()
    {
        m_store = std::make_shared<testkit::InMemoryPreferenceStore>();
        // The new store is in place before the service initializes, so the service does not start
        // on the store of the test before.
        PreferenceStore::setInstance(m_store);
        ThemeService::instance().initialize();
        m_appearance.dark = false;
        m_appearance.accent = SystemAppearance::fallbackAccent();
    }

    // The fake desktop is light here, so the dark result comes from the default and not from the
    // desktop.
    void unsavedModeGivesDark()
    {
        ThemeCustomCubit cubit(&m_appearance);
        QVERIFY(dynamic_cast<const ThemeCustomDark *>(cubit.state().get()));
        QCOMPARE(cubit.getCurrentTheme(), ThemeType::dark);
        QVERIFY(cubit.themeData().isDark());
        QCOMPARE(cubit.themeData().colors.background, CustomThemes::darkTheme().background);
    }

    void storeNotLoadedGivesDarkAndDropsWrites()
    {
        // 0 is the saved number for light. Getting dark below shows that the value was not read,
        // and finding 0 again after the change to system, which would be saved as 2, shows that
        // the write was dropped.
        m_store->setInt(prefkeys::selectedTheme, 0);
        ThemeService::instance().reset();
        ThemeCustomCubit cubit(&m_appearance);
        QCOMPARE(cubit.getCurrentTheme(), ThemeType::dark);
        cubit.changeTheme(ThemeType::system);
        QCOMPARE(m_store->getInt(prefkeys::selectedTheme), std::optional<qint64>(0));
        QCOMPARE(cubit.getCurrentTheme(), ThemeType::system); // still switches
    }

    void savedModes_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("current");
        // In the rows for fixed modes the desktop is set to the opposite brightness, so a cubit
        // that followed the desktop by mistake would fail them.
        QTest::newRow("light") << qint64(0) << true << "ThemeCustomLight" << int(ThemeType::light);
        QTest::newRow("dark") << qint64(1) << false << "ThemeCustomDark" << int(ThemeType::dark);
        QTest::newRow("system light") << qint64(2) << false << "ThemeCustomSystemLight" << int(ThemeType::system);
        QTest::newRow("system dark") << qint64(2) << true << "ThemeCustomSystemDark" << int(ThemeType::system);
        // Only 0 to 2 are modes. Numbers on either side fall back to dark, even though the desktop
        // is light in both rows.
        QTest::newRow("out of range") << qint64(7) << false << "ThemeCustomDark" << int(ThemeType::dark);
        QTest::newRow("negative") << qint64(-1) << false << "ThemeCustomDark" << int(ThemeType::dark);
    }
    void savedModes()
    {
        QFETCH(qint64, stored);
        QFETCH(bool, systemDark);
        QFETCH(QString, state);
        QFETCH(int, current);
        // Both inputs are set before the cubit is built, because the checks look at the state it
        // has straight after construction.
        m_store->setInt(prefkeys::selectedTheme, stored);
        m_appearance.dark = systemDark;
        ThemeCustomCubit cubit(&m_appearance);
        const auto *s = cubit.state().get();
        // The state is told apart by its class, as system light and system dark share one
        // ThemeType. A state of another class gives "?", which matches no row.
        const QString name = dynamic_cast<const ThemeCustomLight *>(s)          ? "ThemeCustomLight"
                             : dynamic_cast<const ThemeCustomDark *>(s)         ? "ThemeCustomDark"
                             : dynamic_cast<const ThemeCustomSystemLight *>(s)  ? "ThemeCustomSystemLight"
                             : dynamic_cast<const ThemeCustomSystemDark *>(s)   ? "ThemeCustomSystemDark"
                                                                                : "?";
        QCOMPARE(name, state);
        QCOMPARE(int(cubit.getCurrentTheme()), current);
        QCOMPARE(cubit.themeData().isDark(), name.endsWith("Dark"));
    }

    void systemModeFollowsTheDesktop()
    {
        ThemeCustomCubit cubit(&m_appearance);
        cubit.changeTheme(ThemeType::system);
        QCOMPARE(m_store->getInt(prefkeys::selectedTheme), std::optional<qint64>(2));
        QVERIFY(dynamic_cast<const ThemeCustomSystemLight *>(cubit.state().get()));
        // The root re-applies the current mode when the desktop reports a change.
        connect(&m_appearance, &SystemAppearance::changed, &cubit, [&] { cubit.changeTheme(cubit.getCurrentTheme()); });
        // Made after the first changeTheme, so it counts only what the desktop's change sets off.
        // The connection above is direct within one thread, so the count can be read as soon as
        // change() returns.
        QSignalSpy spy(&cubit, &BlocBase::stateChanged);
        m_appearance.change(true);
        QCOMPARE(spy.count(), 1);
        QVERIFY(dynamic_cast<const ThemeCustomSystemDark *>(cubit.state().get()));
        // Only the state's class went from system light to system dark. The mode must stay system,
        // or the next desktop change would re-apply a fixed mode.
        QCOMPARE(cubit.getCurrentTheme(), ThemeType::system);
    }

    void reapplyingEmitsANewStateWithTheNewAccent()
    {
        ThemeCustomCubit cubit(&m_appearance);
        cubit.changeTheme(ThemeType::light);
        const auto before = cubit.state();
        QCOMPARE(before->themeData.colors.accent, SystemAppearance::fallbackAccent());
        // Setting the field announces nothing, so the new accent reaches the theme only through
        // the changeTheme call below.
        m_appearance.accent = QColor::fromRgba(0xFFAF52DE);
        QSignalSpy spy(&cubit, &BlocBase::stateChanged);
        // The mode is the same as before, yet a state must be emitted. Skipping equal modes would
        // leave the old accent on screen.
        cubit.changeTheme(cubit.getCurrentTheme());
        QCOMPARE(spy.count(), 1);
        QVERIFY(cubit.state() != before);
        QCOMPARE(cubit.themeData().colors.accent, QColor::fromRgba(0xFFAF52DE));
        // Only the accent follows the desktop; its neighbours keep the palette's values.
        QCOMPARE(cubit.themeData().colors.accentHover, CustomThemes::lightTheme().accentHover);
    }

    void portalColorScheme_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected"); // -1 none, 0 light, 1 dark
        QTest::newRow("prefer dark") << QVariant::fromValue(uint(1)) << 1;
        QTest::newRow("prefer light") << QVariant::fromValue(uint(2)) << 0;
        QTest::newRow("no preference") << QVariant::fromValue(uint(0)) << -1;
        // The number sits inside a second variant here, which the parser has to unwrap before it
        // can read the 1.
        QTest::newRow("wrapped") << QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(1)))) << 1;
        QTest::newRow("text") << QVariant(QStringLiteral("dark")) << -1;
        QTest::newRow("nothing") << QVariant() << -1;
    }
    void portalColorScheme()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        const auto parsed = DesktopAppearance::parseColorScheme(value);
        // Light is a value of its own (0) and differs from no answer (-1), so the two cannot be
        // mixed up.
        QCOMPARE(parsed ? int(*parsed) : -1, expected);
    }

    void portalAccent_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QColor>("expected"); // invalid: not set
        // The portal gives channels from 0 to 1: 0.6862745 * 255 = 175 (0xAF), 0.3215686 * 255 =
        // 82 (0x52) and 0.8705882 * 255 = 222 (0xDE).
        QTest::newRow("purple") << QVariant(QVariantList{0.6862745, 0.3215686, 0.8705882}) << QColor::fromRgba(0xFFAF52DE);
        QTest::newRow("unset (out of range)") << QVariant(QVariantList{-1.0, -1.0, -1.0}) << QColor();
        QTest::newRow("too few") << QVariant(QVariantList{0.5, 0.5}) << QColor();
        QTest::newRow("empty") << QVariant() << QColor();
    }
    void portalAccent()
    {
        QFETCH(QVariant, value);
        QFETCH(QColor, expected);
        const auto parsed = DesktopAppearance::parseAccentColor(value);
        QCOMPARE(parsed.value_or(QColor()), expected);
    }

    void desktopReaderWithoutAPortal_data()
    {
        QTest::addColumn<QByteArray>("gtkTheme");
        QTest::addColumn<QByteArray>("gtk3");
        QTest::addColumn<QByteArray>("gtk4");
        QTest::addColumn<bool>("dark");
        const QByteArray none;
        QTest::newRow("nothing said: light") << none << none << none << false;
        QTest::newRow("prefers dark") << none << QByteArray("[Settings]\ngtk-application-prefer-dark-theme=1\n") << none << true;
        QTest::newRow("prefers dark, spelt true")
            << none << QByteArray("[Settings]\ngtk-application-prefer-dark-theme = true\n") << none << true;
        QTest::newRow("dark theme name") << none << QByteArray("[Settings]\ngtk-theme-name=Yaru-dark\n") << none << true;
        QTest::newRow("light theme name") << none << QByteArray("[Settings]\ngtk-theme-name=Adwaita\n") << none << false;
        QTest::newRow("outside the Settings group")
            << none << QByteArray("[Other]\ngtk-application-prefer-dark-theme=1\n") << none << false;
        // The files disagree, and the GTK 4 one decides: its 0 gives light although GTK 3 says 1.
        QTest::newRow("GTK 4 before GTK 3") << none << QByteArray("[Settings]\ngtk-application-prefer-dark-theme=1\n")
                                            << QByteArray("[Settings]\ngtk-application-prefer-dark-theme=0\n") << false;
        QTest::newRow("GTK_THEME dark variant") << QByteArray("Adwaita:dark") << none << none << true;
        // A theme name without ":dark" counts as an answer of light, so the dark preference in the
        // file is not consulted.
        QTest::newRow("GTK_THEME wins over the files")
            << QByteArray("Adwaita") << QByteArray("[Settings]\ngtk-application-prefer-dark-theme=1\n") << none << false;
    }

    void desktopReaderWithoutAPortal()
    {
        QFETCH(QByteArray, gtkTheme);
        QFETCH(QByteArray, gtk3);
        QFETCH(QByteArray, gtk4);
        QFETCH(bool, dark);
        QTemporaryDir config;
        for (const auto &[folder, text] : {std::pair{"gtk-3.0", gtk3}, std::pair{"gtk-4.0", gtk4}}) {
            // An empty text stands for a file that does not exist, so neither the folder nor the
            // file is made.
            if (text.isEmpty())
                continue;
            QVERIFY(QDir(config.path()).mkpath(QString::fromLatin1(folder)));
            QFile file(config.filePath(QString::fromLatin1(folder) + QStringLiteral("/settings.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        // The environment has to be complete before the reader is constructed, as it answers from
        // these settings at once.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // Removed rather than left alone, since a GTK_THEME from the developer's own session would
        // override the files under test.
        if (gtkTheme.isEmpty())
            qunsetenv("GTK_THEME");
        else
            qputenv("GTK_THEME", gtkTheme);
        // No session bus in the test run: the reader answers at once, from the desktop's palette
        // (light here) and the GTK settings.
        DesktopAppearance appearance;
        QCOMPARE(appearance.isDark(), dark);
        QCOMPARE(appearance.accentColor(), QColor::fromRgba(0xFF007AFF));
        // The temporary folder is deleted when this row ends, so the variable that points to it is
        // cleared along with the theme name.
        qunsetenv("GTK_THEME");
        qunsetenv("XDG_CONFIG_HOME");
    }

    void copyWithChangesOnlyTheAccent()
    {
        const CustomThemes &dark = CustomThemes::darkTheme();
        const CustomThemes copy = dark.copyWith(QColor(Qt::red));
        QCOMPARE(copy.accent, QColor(Qt::red));
        auto roles = dark.roles();
        // Starts at 1 because the accent is the first entry of roles(), and it is the one that
        // differs. A role placed before it would break this loop.
        for (int i = 1; i < CustomThemes::roleCount; ++i)
            QCOMPARE(copy.*roles[i], dark.*roles[i]);
    }

    // The expected colours are written out here instead of being taken from the palettes, so a
    // deliberate palette change has to be made in both places.
    void palettesSpotChecks()
    {
        QCOMPARE(CustomThemes::darkTheme().iconBadgeBorder, QColor::fromRgba(0xFF202020));
        QCOMPARE(CustomThemes::lightTheme().iconBadgeBorder, QColor::fromRgba(0xFFD5D5D5));
        QCOMPARE(CustomThemes::darkTheme().goldEnd, QColor::fromRgba(0xFFFFD700));
        QCOMPARE(CustomThemes::lightTheme().textPrimary, QColor::fromRgba(0xFF1D1D1F));
        QCOMPARE(CustomThemes::colorWarning, QColor::fromRgba(0xFFD69E2E));
    }

    void lerpInterpolatesEveryRole()
    {
        const CustomThemes &dark = CustomThemes::darkTheme();
        const CustomThemes &light = CustomThemes::lightTheme();
        const CustomThemes start = dark.lerp(&light, 0.0);
        const CustomThemes end = dark.lerp(&light, 1.0);
        // Halfway from 0x20 (32) to 0xFF (255) is 143.5, and the 0x8F expected below is 143: the
        // fraction is dropped, not rounded up.
        const CustomThemes mid = dark.lerp(&light, 0.5);
        auto roles = dark.roles();
        for (int i = 0; i < CustomThemes::roleCount; ++i) {
            // The ends must match exactly for every role, so a role left out of lerp fails at 1.0
            // wherever the two palettes differ.
            QCOMPARE(start.*roles[i], dark.*roles[i]);
            QCOMPARE(end.*roles[i], light.*roles[i]);
        }
        // background 0x202020 -> 0xFFFFFF: each channel halfway.
        QCOMPARE(mid.background, QColor(0x8F, 0x8F, 0x8F));
    }

    void lerpWithAnotherExtensionKeepsThePalette()
    {
        // A plain base object has no palette to blend towards, so lerp must return its own colours
        // whatever the fraction. A null pointer is treated the same way.
        ThemeExtension other;
        const CustomThemes result = CustomThemes::darkTheme().lerp(&other, 0.5);
        auto roles = result.roles();
        for (int i = 0; i < CustomThemes::roleCount; ++i)
            QCOMPARE(result.*roles[i], CustomThemes::darkTheme().*roles[i]);
        const CustomThemes none = CustomThemes::darkTheme().lerp(nullptr, 0.5);
        QCOMPARE(none.background, CustomThemes::darkTheme().background);
    }

    void themeBuildCarriesTooltipLook()
    {
        // Both themes are built with the same blue accent, so the differences checked below come
        // from the brightness alone.
        const ThemeData dark = ThemeData::build(ThemeData::Brightness::dark, Qt::blue);
        QCOMPARE(dark.tooltip.background, QColor::fromRgba(0xFF3B3B40));
        QCOMPARE(dark.tooltip.shadowColor.alpha(), 60);
        QCOMPARE(dark.tooltip.waitMs, 500);
        const ThemeData light = ThemeData::build(ThemeData::Brightness::light, Qt::blue);
        QCOMPARE(light.tooltip.background, QColor(Qt::white));
        QCOMPARE(light.tooltip.shadowColor.alpha(), 30);
        QCOMPARE(light.scaffoldBackground, QColor(Qt::white));
    }
};

// Creates the application object before any test runs. The moc output is included after it because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
