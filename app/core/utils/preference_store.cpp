#include "utils/preference_store.h"

#include <QSettings>
#include <QVariant>

namespace {
std::shared_ptr<PreferenceStore> g_store;

// Keys are stored as "<kind>/<key>" would nest groups; keep them flat and record the kind
// in a parallel "kind" group instead.
QString kindKey(const QString &key) { return QStringLiteral("__kind/") + QString(key).replace('/', QStringLiteral("%2F")); }
QString valueKey(const QString &key) { return QStringLiteral("values/") + QString(key).replace('/', QStringLiteral("%2F")); }
}

PreferenceStore *PreferenceStore::instance() { return g_store.get(); }
void PreferenceStore::setInstance(std::shared_ptr<PreferenceStore> store) { g_store = std::move(store); }

struct SettingsPreferenceStore::Impl {
    std::unique_ptr<QSettings> settings;

    std::optional<QVariant> read(const QString &key, const char *kind) const
    {
        if (settings->value(kindKey(key)).toString() != QLatin1String(kind)) {
            return std::nullopt;
        }
        return settings->value(valueKey(key));
    }
    void write(const QString &key, const char *kind, const QVariant &value)
    {
        settings->setValue(kindKey(key), QString::fromLatin1(kind));
        settings->setValue(valueKey(key), value);
        settings->sync();
    }
};

SettingsPreferenceStore::SettingsPreferenceStore(const QString &filePath) : d(std::make_unique<Impl>())
{
    if (filePath.isEmpty()) {
        d->settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                  QStringLiteral("Morvale"), QStringLiteral("Tallyfox"));
    } else {
        d->settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    }
}

SettingsPreferenceStore::~SettingsPreferenceStore() = default;

bool SettingsPreferenceStore::contains(const QString &key) const { return d->settings->contains(valueKey(key)); }

std::optional<bool> SettingsPreferenceStore::getBool(const QString &key) const
{
    auto v = d->read(key, "bool");
    if (!v) return std::nullopt;
    return v->toString() == QLatin1String("true");
}

std::optional<qint64> SettingsPreferenceStore::getInt(const QString &key) const
{
    auto v = d->read(key, "int");
    if (!v) return std::nullopt;
    bool ok = false;
    qint64 n = v->toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> SettingsPreferenceStore::getDouble(const QString &key) const
{
    auto v = d->read(key, "double");
    if (!v) return std::nullopt;
    bool ok = false;
    double n = v->toString().toDouble(&ok);
    return ok ? std::optional<double>(n) : std::nullopt;
}

std::optional<QString> SettingsPreferenceStore::getString(const QString &key) const
{
    auto v = d->read(key, "string");
    if (!v) return std::nullopt;
    return v->toString();
}

std::optional<QStringList> SettingsPreferenceStore::getStringList(const QString &key) const
{
    auto v = d->read(key, "stringlist");
    if (!v) return std::nullopt;
    return v->toStringList();
}

void SettingsPreferenceStore::setBool(const QString &key, bool value) { d->write(key, "bool", value ? QStringLiteral("true") : QStringLiteral("false")); }
void SettingsPreferenceStore::setInt(const QString &key, qint64 value) { d->write(key, "int", QString::number(value)); }
void SettingsPreferenceStore::setDouble(const QString &key, double value) { d->write(key, "double", QString::number(value, 'g', 17)); }
void SettingsPreferenceStore::setString(const QString &key, const QString &value) { d->write(key, "string", value); }
void SettingsPreferenceStore::setStringList(const QString &key, const QStringList &value) { d->write(key, "stringlist", value); }

void SettingsPreferenceStore::remove(const QString &key)
{
    d->settings->remove(kindKey(key));
    d->settings->remove(valueKey(key));
    d->settings->sync();
}
