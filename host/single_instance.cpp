#include "host/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    return QDir::tempPath();
}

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

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent),
      m_socketPath(QStringLiteral("%1/%2-%3.instance").arg(runtimeFolder(), key).arg(::getuid())),
      m_lock(QStringLiteral("%1/%2-%3.lock").arg(runtimeFolder(), key).arg(::getuid()))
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
