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
    // `key` names the lock and the socket (the application id); they live in the user's runtime
    // folder, or else the temporary folder.
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first copy (and now listens). False when another copy runs:
    // it has been asked to activate and this process should end.
    bool claim();

    QString socketPath() const { return m_socketPath; }

signals:
    // A later launch asked this copy to come to the front.
    void activateRequested();

private:
    void readRequest();

    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
