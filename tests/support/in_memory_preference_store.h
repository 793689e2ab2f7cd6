#pragma once

#include "utils/preference_store.h"

#include <QMap>
#include <QStringList>
#include <memory>
#include <variant>

namespace testkit {

// A preference store held in memory. Each value keeps its kind, as in the real store: reading a
// key with a getter of another kind gives no value. `failWrites` makes every write throw, for
// tests of what a failed save does.
class InMemoryPreferenceStore final : public PreferenceStore {
public:
    using Value = std::variant<bool, qint64, double, QString, QStringList, QByteArray>;

    bool contains(const QString &key) const override { return m_values.contains(key); }
    std::optional<bool> getBool(const QString &key) const override { return get<bool>(key); }
    std::optional<qint64> getInt(const QString &key) const override { return get<qint64>(key); }
    std::optional<double> getDouble(const QString &key) const override { return get<double>(key); }
    std::optional<QString> getString(const QString &key) const override { return get<QString>(key); }
    std::optional<QStringList> getStringList(const QString &key) const override { return get<QStringList>(key); }
    std::optional<QByteArray> getBytes(const QString &key) const override { return get<QByteArray>(key); }

    void setBool(const QString &key, bool value) override { set(key, value); }
    void setInt(const QString &key, qint64 value) override { set(key, value); }
    void setDouble(const QString &key, double value) override { set(key, value); }
    void setString(const QString &key, const QString &value) override { set(key, value); }
    void setStringList(const QString &key, const QStringList &value) override { set(key, value); }
    void setBytes(const QString &key, const QByteArray &value) override { set(key, value); }
    void remove(const QString &key) override;

    QStringList keys() const { return m_values.keys(); }
    void clear() { m_values.clear(); }
    int writeCount() const { return m_writes; }
    bool failWrites = false;

private:
    template <typename T>
    std::optional<T> get(const QString &key) const
    {
        auto it = m_values.constFind(key);
        if (it == m_values.constEnd()) return std::nullopt;
        if (const T *v = std::get_if<T>(&it.value())) return *v;
        return std::nullopt;
    }
    void set(const QString &key, Value value);

    QMap<QString, Value> m_values;
    int m_writes = 0;
};

// Installs a fresh in-memory store as PreferenceStore::instance() for the lifetime of this object;
// afterwards there is no store again ("not ready").
class ScopedPreferenceStore {
public:
    ScopedPreferenceStore();
    explicit ScopedPreferenceStore(std::shared_ptr<InMemoryPreferenceStore> store);
    ~ScopedPreferenceStore();
    ScopedPreferenceStore(const ScopedPreferenceStore &) = delete;
    ScopedPreferenceStore &operator=(const ScopedPreferenceStore &) = delete;

    InMemoryPreferenceStore &store() { return *m_store; }
    InMemoryPreferenceStore *operator->() { return m_store.get(); }

private:
    std::shared_ptr<InMemoryPreferenceStore> m_store;
};

} // namespace testkit
