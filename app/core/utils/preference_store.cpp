/*
 * Keeps typed preferences in one INI file, which gives most values back as text. A setter turns
 * its value into a storable form and hands it to Impl::write, which records the kind text beside
 * the value and syncs at once; the matching getter goes through Impl::read, which gives the value
 * only when the recorded kind agrees, and converts it back. Keys with no recorded kind fall back
 * to a top-level entry, which the next write or remove of that key deletes. The process-wide
 * instance has to be set before callers can use it.
 */
#include "utils/preference_store.h"
#include "utils/private_files.h"

#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace {
std::shared_ptr<PreferenceStore> g_store;

// Keys are stored as "<kind>/<key>" would nest groups; keep them flat and record the kind
// in a parallel "kind" group instead.
QString kindKey(const QString &key) { return QStringLiteral("__kind/") + QString(key).replace('/', QStringLiteral("%2F")); }
// For the key "a/b" the value sits at "values/a%2Fb" and its kind at "__kind/a%2Fb".
QString valueKey(const QString &key) { return QStringLiteral("values/") + QString(key).replace('/', QStringLiteral("%2F")); }
}

// The pointer is borrowed: it does not keep the store alive once setInstance puts another in its
// place.
PreferenceStore *PreferenceStore::instance() { return g_store.get(); }
void PreferenceStore::setInstance(std::shared_ptr<PreferenceStore> store) { g_store = std::move(store); }

// The kind texts are part of the file format: a getter and its setter must pass the same one, and
// changing it makes stored values unreadable.
struct SettingsPreferenceStore::Impl {
    std::unique_ptr<QSettings> settings;

    std::optional<QVariant> read(const QString &key, const char *kind) const
    {
        const QVariant recorded = settings->value(kindKey(key));
        if (!recorded.isValid()) {
            return readUnkinded(key, kind);
        }
        // Kinds are not converted into each other: a key written by setInt holds "int", so
        // getDouble gets no value for it.
        if (recorded.toString() != QLatin1String(kind)) {
            return std::nullopt;
        }
        return settings->value(valueKey(key));
    }
    // A value an earlier host wrote at the top level, without a kind: booleans as the texts
    // "true" and "false", byte arrays as such. Nothing else was ever written there.
    std::optional<QVariant> readUnkinded(const QString &key, const char *kind) const
    {
        // A slash would address a group, so a key such as "values/x" could reach the store's own
        // entries.
        if (key.contains(QLatin1Char('/'))) {
            return std::nullopt;
        }
        const QVariant value = settings->value(key);
        if (!value.isValid()) {
            return std::nullopt;
        }
        // Both forms are turned into the text that getBool compares with; other text, such as "1",
        // gives no value.
        if (qstrcmp(kind, "bool") == 0) {
            if (value.typeId() == QMetaType::Bool) {
                return QVariant(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            }
            const QString text = value.toString();
            if (value.typeId() == QMetaType::QString && (text == QLatin1String("true") || text == QLatin1String("false"))) {
                return QVariant(text);
            }
            return std::nullopt;
        }
        // The INI format marks byte arrays, so they come back with their own type and can be told
        // from plain text.
        if (qstrcmp(kind, "bytes") == 0 && value.typeId() == QMetaType::QByteArray) {
            return value;
        }
        return std::nullopt;
    }
    void write(const QString &key, const char *kind, const QVariant &value)
    {
        settings->setValue(kindKey(key), QString::fromLatin1(kind));
        settings->setValue(valueKey(key), value);
        removeUnkinded(key);
        settings->sync();
        // Has to follow the sync, which is what may replace the file.
        private_files::restrict(settings->fileName()); // also when the file was made again
    }
    void removeUnkinded(const QString &key)
    {
        if (!key.contains(QLatin1Char('/'))) {
            settings->remove(key);
        }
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
    // The settings are the user's alone. The file exists before the first write, with its mode:
    // the settings keep the mode of the file they replace. Its folder is made private when it is
    // the application's own (or made here), never an existing folder named by the caller.
    const QString file = d->settings->fileName();
    const QString folder = QFileInfo(file).absolutePath();
    // The folder comes first, since makeFile does not create missing parents.
    if (filePath.isEmpty() || !QFileInfo::exists(folder)) private_files::makeFolder(folder);
    private_files::makeFile(file);
}

SettingsPreferenceStore::~SettingsPreferenceStore() = default;

bool SettingsPreferenceStore::contains(const QString &key) const
{
    // The kind is not checked, so this can be true for a key whose getter gives no value, such as
    // a top-level "42".
    return d->settings->contains(valueKey(key)) || (!key.contains(QLatin1Char('/')) && d->settings->contains(key));
}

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
    // Text that is not wholly a number in range counts as no value, not as 0.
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
    // A list of one item is read from an INI file as a plain string; the conversion makes it a
    // list again.
    return v->toStringList();
}

std::optional<QByteArray> SettingsPreferenceStore::getBytes(const QString &key) const
{
    auto v = d->read(key, "bytes");
    if (!v) return std::nullopt;
    return v->toByteArray();
}

void SettingsPreferenceStore::setBool(const QString &key, bool value) { d->write(key, "bool", value ? QStringLiteral("true") : QStringLiteral("false")); }
void SettingsPreferenceStore::setInt(const QString &key, qint64 value) { d->write(key, "int", QString::number(value)); }
// Seventeen significant digits bring back the exact double: 0.1 is stored as 0.10000000000000001.
void SettingsPreferenceStore::setDouble(const QString &key, double value) { d->write(key, "double", QString::number(value, 'g', 17)); }
void SettingsPreferenceStore::setString(const QString &key, const QString &value) { d->write(key, "string", value); }
void SettingsPreferenceStore::setStringList(const QString &key, const QStringList &value) { d->write(key, "stringlist", value); }
void SettingsPreferenceStore::setBytes(const QString &key, const QByteArray &value) { d->write(key, "bytes", value); }

void SettingsPreferenceStore::remove(const QString &key)
{
    d->settings->remove(kindKey(key));
    d->settings->remove(valueKey(key));
    // Without this a top-level value would show through again, as read falls back to it once the
    // kind is gone.
    d->removeUnkinded(key);
    d->settings->sync();
}
