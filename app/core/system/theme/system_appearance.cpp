/*
 * Works out whether the desktop looks dark and which accent it uses. Construction samples the
 * palette, installs an event filter, subscribes to portal changes and sends two asynchronous
 * reads. Replies and later signals both pass through apply(), which stores the decoded value and
 * emits changed(). isDark() consults the stored portal answer, then the stored palette, then the
 * GTK settings, so it can answer before any reply arrives.
 */
#include "system/theme/system_appearance.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QStandardPaths>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kAccentColor = QStringLiteral("accent-color");

// Not owned: setInstance() only stores the pointer, so the caller must keep the object alive until
// it is reset.
SystemAppearance *g_override = nullptr;

// Read() wraps the value in one or two variants depending on the portal version.
QVariant unwrap(QVariant value)
{
    // Peels at most three layers, which bounds the loop. The exact type test leaves values that
    // are merely convertible alone; a uint 1 inside two variants comes out after two rounds.
    for (int i = 0; i < 3 && value.canConvert<QDBusVariant>() &&
                    value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++i)
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Without an address or a socket in the runtime folder the D-Bus library would try to launch a
// bus of its own (a child process); the fallbacks are used instead.
bool sessionBusAvailable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool paletteIsDark(const QPalette &palette)
{
    // Text lighter than its background marks a dark palette: window lightness 32 against text 229
    // is dark. Equal values count as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

// A GTK theme name or GTK_THEME value that names a dark variant: "Adwaita:dark", "Yaru-dark",
// "Materia-dark-compact".
bool namesDarkVariant(const QString &theme)
{
    const QString name = theme.trimmed().toLower();
    return name.endsWith(QLatin1String(":dark")) || name.endsWith(QLatin1String("-dark")) ||
           name.contains(QLatin1String("-dark-"));
}

// What a GTK settings.ini says about dark (gtk-application-prefer-dark-theme, a dark
// gtk-theme-name); nothing when the file is missing or names neither.
std::optional<bool> gtkSettingsDark(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool inSettings = false;
    std::optional<bool> preferDark;
    std::optional<bool> themeDark;
    // The 64 KiB cap bounds the work, because isDark() can parse the file afresh on each call.
    const QStringList lines = QString::fromUtf8(file.read(64 * 1024)).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Keys count only inside [Settings]; the header of another section switches them off
            // again.
            inSettings = line == QLatin1String("[Settings]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inSettings || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("gtk-application-prefer-dark-theme"))
            preferDark = value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        else if (key == QLatin1String("gtk-theme-name"))
            themeDark = namesDarkVariant(value);
    }
    if (!preferDark && !themeDark)
        return std::nullopt;
    // Either key alone can make the answer dark: a prefer-dark value of 0 with the theme
    // "Yaru-dark" still gives true.
    return preferDark.value_or(false) || themeDark.value_or(false);
}

// The GTK side of the desktop: GTK_THEME when set, else the user's GTK 4 then GTK 3 settings.
bool gtkPrefersDark()
{
    // A non-empty GTK_THEME decides alone: "Adwaita" gives light even when settings.ini asks for
    // dark.
    const QString forced = qEnvironmentVariable("GTK_THEME");
    if (!forced.isEmpty())
        return namesDarkVariant(forced);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return false;
    for (const QLatin1String version : {QLatin1String("gtk-4.0"), QLatin1String("gtk-3.0")}) {
        // The first file that names either key wins, even when it says light; GTK 3 is read only
        // if GTK 4 says nothing.
        if (const auto dark = gtkSettingsDark(config + QLatin1Char('/') + version + QLatin1String("/settings.ini")))
            return *dark;
    }
    return false;
}

} // namespace

SystemAppearance &SystemAppearance::instance()
{
    if (g_override)
        return *g_override;
    // Created on the first call made without an override, so a test that sets its own reader
    // beforehand does not start this one here.
    static DesktopAppearance *desktop = new DesktopAppearance(QCoreApplication::instance());
    return *desktop;
}

void SystemAppearance::setInstance(SystemAppearance *appearance) { g_override = appearance; }

DesktopAppearance::DesktopAppearance(QObject *parent) : SystemAppearance(parent)
{
    // The palette sample and the event filter come before the bus checks, so they also work
    // without a session bus.
    captureDesktopPalette();
    if (auto *app = QCoreApplication::instance())
        app->installEventFilter(this);
    if (!sessionBusAvailable())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before the reads leaves no gap in which a change could go unnoticed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readSetting(kColorScheme);
    readSetting(kAccentColor);
}

void DesktopAppearance::readSetting(const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kNamespace << key;
    // The call returns at once and fails after 2000 ms without a reply. As a child of this reader,
    // the watcher is destroyed with it, so the lambda cannot run on a dead object.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *w) {
        // Deletion is deferred because the watcher is still emitting the signal being handled.
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError())
            return; // no portal or no such key: keep the fallbacks
        apply(key, reply.argumentAt<0>().variant());
    });
}

void DesktopAppearance::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // The signal also reports settings of other namespaces, which are ignored here.
    if (ns == kNamespace)
        apply(key, value.variant());
}

void DesktopAppearance::apply(const QString &key, const QVariant &value)
{
    if (key == kColorScheme) {
        // A value without a preference clears the stored answer, which puts isDark() back on its
        // fallbacks.
        m_portalDark = parseColorScheme(value);
    } else if (key == kAccentColor) {
        m_portalAccent = parseAccentColor(value);
    } else {
        return;
    }
    // Emitted even when the decoded value is the same as before, so listeners must tolerate
    // repeats.
    emit changed();
}

// Returns true only when a sample was taken and differs from the stored one. The first sample
// counts as different, since the optional starts empty.
bool DesktopAppearance::captureDesktopPalette()
{
    // Once the application has set a palette, the application palette is its own: the theme
    // being applied, not the desktop.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ||
        QCoreApplication::testAttribute(Qt::AA_SetPalette))
        return false;
    const bool dark = paletteIsDark(QGuiApplication::palette());
    const bool news = m_desktopPaletteDark != dark;
    m_desktopPaletteDark = dark;
    return news;
}

// The signal is held back while the portal states a preference, because the palette then has no
// effect on isDark(). The sample is still taken first, so the stored value is current if that
// preference later goes away.
bool DesktopAppearance::eventFilter(QObject *watched, QEvent *event)
{
    // Every theme the application applies changes its palette; only a change of the desktop's
    // own palette (seen while the application has set none) is news.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange &&
        captureDesktopPalette() && !m_portalDark) {
        emit changed();
    }
    return SystemAppearance::eventFilter(watched, event);
}

bool DesktopAppearance::isDark() const
{
    // Tests whether the portal answered, not what it said: a stored false ends here as light.
    if (m_portalDark)
        return *m_portalDark;
    // Only a dark palette is conclusive; a light or unseen one still lets the GTK settings decide.
    if (m_desktopPaletteDark.value_or(false))
        return true;
    return gtkPrefersDark();
}

QColor DesktopAppearance::accentColor() const { return m_portalAccent.value_or(fallbackAccent()); }

std::optional<bool> DesktopAppearance::parseColorScheme(const QVariant &raw)
{
    const QVariant value = unwrap(raw);
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    return std::nullopt;
}

std::optional<QColor> DesktopAppearance::parseAccentColor(const QVariant &raw)
{
    const QVariant value = unwrap(raw);
    double rgb[3] = {-1, -1, -1};
    // A structure received over D-Bus is still marshalled and has to be read field by field; the
    // list branch takes values that are already unpacked.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        if (arg.currentType() != QDBusArgument::StructureType)
            return std::nullopt;
        arg.beginStructure();
        for (double &c : rgb) {
            if (arg.atEnd())
                return std::nullopt;
            arg >> c;
        }
        arg.endStructure();
    } else if (value.canConvert<QVariantList>()) {
        const QVariantList list = value.toList();
        if (list.size() != 3)
            return std::nullopt;
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            rgb[i] = list.at(i).toDouble(&ok);
            if (!ok)
                return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    for (double c : rgb) {
        // The negated range also rejects NaN, which fails both comparisons. One bad channel, such
        // as 1.2, discards the whole colour.
        if (!(c >= 0.0 && c <= 1.0))
            return std::nullopt;
    }
    return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
}
