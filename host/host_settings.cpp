/*
 * Reads and writes two values in one QSettings store; both setters call sync() straight after
 * setValue(), so a change is written out without waiting for the event loop.
 */
#include "host/host_settings.h"

#include <QSettings>

const QString HostSettings::kStatusItemVisibleKey = QStringLiteral("tlx_status_item_visible");
const QString HostSettings::kWindowGeometryKey = QStringLiteral("TallyfoxMainWindow");

HostSettings::HostSettings() : m_settings(std::make_unique<QSettings>()) {}

HostSettings::HostSettings(const QString &iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

HostSettings::~HostSettings() = default;

bool HostSettings::statusItemVisible() const
{
    const QVariant value = m_settings->value(kStatusItemVisibleKey);
    // INI files give booleans back as the texts "true" and "false".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The comparison is exact: "false" hides the item, while "False" or "0" stored as text counts
    // as shown.
    if (value.typeId() == QMetaType::QString)
        return value.toString() != QLatin1String("false");
    return true;
}

void HostSettings::setStatusItemVisible(bool visible)
{
    m_settings->setValue(kStatusItemVisibleKey, visible);
    m_settings->sync();
}

QByteArray HostSettings::windowGeometry() const
{
    const QVariant value = m_settings->value(kWindowGeometryKey);
    // A missing value, or one of another type, gives an empty array instead of a converted one.
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

void HostSettings::setWindowGeometry(const QByteArray &geometry)
{
    m_settings->setValue(kWindowGeometryKey, geometry);
    m_settings->sync();
}
