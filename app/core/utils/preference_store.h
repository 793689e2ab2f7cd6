#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The per-user key-value preference store, one for the application and the host (keys in
// utils/preference_keys.h). Values keep their kind (bool, int, double, string, string list,
// bytes); reading a key of another kind gives no value.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual bool contains(const QString &key) const = 0;
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    virtual std::optional<double> getDouble(const QString &key) const = 0;
    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString &key) const = 0;
    virtual std::optional<QByteArray> getBytes(const QString &key) const = 0;

    virtual void setBool(const QString &key, bool value) = 0;
    virtual void setInt(const QString &key, qint64 value) = 0;
    virtual void setDouble(const QString &key, double value) = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setStringList(const QString &key, const QStringList &value) = 0;
    virtual void setBytes(const QString &key, const QByteArray &value) = 0;
    virtual void remove(const QString &key) = 0;

    // The process-wide store. Before setInstance the getters of the services see no store and
    // return their defaults ("not ready").
    static PreferenceStore *instance();
    static void setInstance(std::shared_ptr<PreferenceStore> store);
};

// QSettings-backed store; every value is written together with its kind so that reading it
// back gives the same kind (an INI file would otherwise turn everything into text). Values that
// earlier versions of the host wrote without a kind, at the file's top level, are still read (a
// text "true"/"false" as a boolean, a byte array as bytes); writing such a key again moves it to
// the kinded form.
class SettingsPreferenceStore final : public PreferenceStore {
public:
    // An empty path uses the platform's per-user location for this application.
    explicit SettingsPreferenceStore(const QString &filePath = {});
    ~SettingsPreferenceStore() override;

    bool contains(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    std::optional<double> getDouble(const QString &key) const override;
    std::optional<QString> getString(const QString &key) const override;
    std::optional<QStringList> getStringList(const QString &key) const override;
    std::optional<QByteArray> getBytes(const QString &key) const override;
    void setBool(const QString &key, bool value) override;
    void setInt(const QString &key, qint64 value) override;
    void setDouble(const QString &key, double value) override;
    void setString(const QString &key, const QString &value) override;
    void setStringList(const QString &key, const QStringList &value) override;
    void setBytes(const QString &key, const QByteArray &value) override;
    void remove(const QString &key) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
