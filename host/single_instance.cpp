#include "host/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");

// A folder only this user can add names to: owned by the user, and neither the group nor others
// may write to it.
bool isOwnFolder(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

QString SingleInstance::runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isOwnFolder(runtime))
        return runtime;
    // Without a runtime folder of the session: a folder of the user's own in the temporary
    // folder, named by the user id, so that no other user can take the names first.
    const QString folder = QStringLiteral("%1/tallyfox-%2").arg(QDir::tempPath()).arg(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // Not followed if it is a link: the name itself must be this user's folder.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        qWarning("Tallyfox: %s is not a folder of this user's own; running without the single-copy guard",
                 path.constData());
        return QString();
    }
    // Ours, but others may look in or add to it: close it to them.
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return QString();
    return folder;
}

namespace {

// Asks the running copy to activate; true when the request was delivered.
bool askToActivate(const QString &socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(500))
        return false;
    socket.write(kActivate);
    const bool written = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return written;
}

} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent) : SingleInstance(key, runtimeFolder(), parent) {}

SingleInstance::SingleInstance(const QString &key, const QString &folder, QObject *parent)
    : QObject(parent),
      m_socketPath(folder.isEmpty() ? QString() : QStringLiteral("%1/%2-%3.instance").arg(folder, key).arg(::getuid())),
      m_lock(folder.isEmpty() ? QString() : QStringLiteral("%1/%2-%3.lock").arg(folder, key).arg(::getuid()))
{
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::claim()
{
    // No folder fit for the names: run without the guard.
    if (m_socketPath.isEmpty())
        return true;
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError) {
            // Another copy holds the lock; it may still be starting, so give its socket a moment.
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 3000) {
                if (askToActivate(m_socketPath))
                    return false;
                QThread::msleep(50);
            }
            qWarning("Tallyfox: another copy is running but did not answer");
            return false;
        }
        // The lock cannot be written at all: run without the single-copy guard.
        qWarning("Tallyfox: cannot take the single-instance lock");
        return true;
    }

    // The lock is ours, so any socket left behind belongs to a copy that has ended.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qWarning("Tallyfox: cannot listen for later launches: %s", qPrintable(m_server->errorString()));
        return true;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
    return true;
}

void SingleInstance::readRequest()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto handle = [this, socket] {
            // Read one short line; anything but the bare request is ignored.
            if (socket->bytesAvailable() < kActivate.size())
                return;
            const QByteArray line = socket->read(kActivate.size());
            socket->disconnectFromServer();
            if (line == kActivate)
                emit activateRequested();
        };
        connect(socket, &QLocalSocket::readyRead, this, handle);
        handle();
    }
}
