#pragma once

#include <QString>

// The program's login item on a freedesktop session: an autostart entry
// "<application id>.desktop" in the user's autostart folder ($XDG_CONFIG_HOME/autostart).
class AutostartEntry {
public:
    struct Status {
        bool supported = false;
        bool enabled = false;
        bool requiresApproval = false;  // freedesktop sessions ask for no approval
    };

    // `configFolder` is the user's configuration folder; `executable` the program to start.
    AutostartEntry(QString configFolder, QString applicationId, QString executable);

    // The user's configuration folder, this program's id and path.
    static AutostartEntry forThisProgram(const QString &applicationId);

    Status status() const;
    // Writes (atomically) or removes the entry. On failure returns false and `error` says why.
    bool setEnabled(bool enabled, QString *error = nullptr) const;

    QString filePath() const;
    // The Exec value that starts `program`, quoted as desktop entries require.
    static QString execLine(const QString &program);

private:
    QString folder() const;

    QString m_configFolder;
    QString m_applicationId;
    QString m_executable;
};
