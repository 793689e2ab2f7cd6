/*
 * Holds preferences as QVariants in a hash, so nothing outlives the object. A setter replaces
 * whatever the key held, of whatever type, and the typed getters share one template that answers
 * only when the stored type is the one asked for.
 */
#pragma once

#include "utils/preference_store.h"

#include <QHash>
#include <QVariant>

// A preference store in memory, for the tests of this folder.
class MemoryPreferenceStore final : public PreferenceStore {
public:
    bool contains(const QString &key) const override { return m_values.contains(key); }
    std::optional<bool> getBool(const QString &key) const override { return get<bool>(key); }
    std::optional<qint64> getInt(const QString &key) const override { return get<qint64>(key); }
    std::optional<double> getDouble(const QString &key) const override { return get<double>(key); }
    std::optional<QString> getString(const QString &key) const override { return get<QString>(key); }
    std::optional<QStringList> getStringList(const QString &key) const override { return get<QStringList>(key); }
    void setBool(const QString &key, bool value) override { m_values.insert(key, value); }
    // The value is stored as a qint64, the exact type that getInt asks for; stored as a plain int
    // it would not be found.
    void setInt(const QString &key, qint64 value) override { m_values.insert(key, value); }
    void setDouble(const QString &key, double value) override { m_values.insert(key, value); }
    void setString(const QString &key, const QString &value) override { m_values.insert(key, value); }
    void setStringList(const QString &key, const QStringList &value) override { m_values.insert(key, value); }
    void remove(const QString &key) override { m_values.remove(key); }

private:
    template <typename T>
    std::optional<T> get(const QString &key) const
    {
        const auto it = m_values.constFind(key);
        // QVariant would convert between types by itself. The exact comparison prevents that:
        // after setInt(key, 1), getDouble gives nullopt and not 1.0.
        if (it == m_values.constEnd() || it->metaType() != QMetaType::fromType<T>())
            return std::nullopt;
        return it->value<T>();
    }
    QHash<QString, QVariant> m_values;
};
