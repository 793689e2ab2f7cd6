#pragma once

#include <QColor>
#include <QObject>
#include <QVariant>

#include <optional>

class QDBusVariant;

// What the desktop says about its look: light or dark, and the accent colour the user picked.
// Readers answer from what they already know (never blocking the UI loop) and announce later
// news through changed().
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isDark() const = 0;
    virtual QColor accentColor() const = 0;

    // The accent used when the desktop names none.
    static QColor fallbackAccent() { return QColor::fromRgba(0xFF007AFF); }

    // The process-wide reader; the desktop reader unless a test set another one.
    static SystemAppearance &instance();
    static void setInstance(SystemAppearance *appearance); // nullptr restores the desktop reader

signals:
    void changed();
};

// Reads the freedesktop appearance settings (color-scheme, accent-color) from the desktop
// portal over D-Bus, asynchronously, and follows the portal's SettingChanged signal. When the
// portal gives no light/dark preference (none running, no session bus, or "no preference"), the
// desktop's palette as the style gave it before the application set its own decides, then the
// GTK settings (GTK_THEME, gtk-3.0/gtk-4.0 settings.ini), and otherwise the look is light. The
// application's own palette changes are never taken for a change of the desktop. Without a
// portal accent the accent is the fallback.
class DesktopAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    explicit DesktopAppearance(QObject *parent = nullptr);

    bool isDark() const override;
    QColor accentColor() const override;

    // Decoding of the portal's values (exposed for tests). color-scheme: 1 prefers dark,
    // 2 prefers light, anything else says nothing. accent-color: three reals 0..1; a value
    // outside that range means "not set".
    static std::optional<bool> parseColorScheme(const QVariant &value);
    static std::optional<QColor> parseAccentColor(const QVariant &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void readSetting(const QString &key);
    void apply(const QString &key, const QVariant &value);
    // Takes the application palette as the desktop's while the application has set none.
    bool captureDesktopPalette();

    std::optional<bool> m_portalDark;
    std::optional<QColor> m_portalAccent;
    // Whether the desktop's palette is dark; nothing when it could not be seen (the application
    // had set its own palette before this reader was made).
    std::optional<bool> m_desktopPaletteDark;
};

