#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// Keeps one running copy per user. The first copy holds a lock file and listens on a local
// socket that only its user may reach; a later launch asks that copy to come to the front and
// ends. The only message is the bare word "activate".
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `key` names the lock and the socket (the application id); they live in runtimeFolder().
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Where the lock and the socket go: the session's runtime folder (XDG_RUNTIME_DIR) when it
    // is a folder only this user can write to; else "tallyfox-<user id>" in the temporary
    // folder, created with access for this user only (and closed to others when it was not). Empty
    // when that name is taken by something that is not this user's folder: the program then
    // runs without the single-copy guard rather than use names another user could take first.
    static QString runtimeFolder();

    // True when this process is the first copy (and now listens). False when another copy runs:
    // it has been asked to activate and this process should end.
    bool claim();

    // Empty when there is no folder fit for it.
    QString socketPath() const { return m_socketPath; }

signals:
    // A later launch asked this copy to come to the front.
    void activateRequested();

private:
    SingleInstance(const QString &key, const QString &folder, QObject *parent);
    void readRequest();

    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
