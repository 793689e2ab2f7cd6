#pragma once

#include "services/crash/crashlytics_backend.h"

#include <QString>

// The crash service of this build: keeps the reports on this machine as JSON lines in a file
// under the user's data folder (crash/reports.jsonl), nothing is uploaded. The file is capped:
// when it grows past `maxBytes`, the oldest lines are dropped. While collection is enabled, an
// uncaught exception that ends the process is written as a last "fatal" line.
// Texts are written with tokens, passwords and keys masked.
class LocalCrashlyticsBackend final : public CrashlyticsBackend {
public:
    // An empty path uses <AppLocalDataLocation>/crash/reports.jsonl.
    explicit LocalCrashlyticsBackend(QString filePath = {});
    ~LocalCrashlyticsBackend() override;

    static QString defaultFilePath();

    QCoro::Task<void> recordError(CrashError error, QString stackTrace, QString reason, bool fatal = false) override;
    QCoro::Task<void> recordFrameworkError(FrameworkErrorDetails details) override;
    QCoro::Task<void> log(QString message) override;
    QCoro::Task<void> setCustomKey(QString key, Json value) override;
    QCoro::Task<void> setUserIdentifier(QString id) override;
    QCoro::Task<void> setCollectionEnabled(bool enabled) override;

    const QString &filePath() const { return m_filePath; }
    bool collectionEnabled() const { return m_enabled; }

    qint64 maxBytes = 1024 * 1024;

private:
    void append(Json line);

    QString m_filePath;
    bool m_enabled = false;
};

// Masks what looks like a secret in a text: bearer tokens, JSON web tokens, and the values of
// password, token, key and secret fields ("password=x", "\"idToken\":\"x\"").
QString redactSecrets(const QString &text);
