#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSettings;

// The host's own saved state, apart from the library's preferences: whether the status item is
// shown and the main window's geometry.
class HostSettings {
public:
    static const QString kStatusItemVisibleKey;  // "tlx_status_item_visible"
    static const QString kWindowGeometryKey;     // "TallyfoxMainWindow"

    // The user's settings of this program.
    HostSettings();
    // Settings kept in the given INI file (tests).
    explicit HostSettings(const QString &iniPath);
    ~HostSettings();

    // True unless a boolean false is stored (a missing or foreign value counts as shown).
    bool statusItemVisible() const;
    void setStatusItemVisible(bool visible);

    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray &geometry);

private:
    std::unique_ptr<QSettings> m_settings;
};
