/*
 * Deletes one account of the Firebase Auth emulator by writing a single HTTP request by hand on a
 * blocking socket. The returned function keeps its own copies of address and project id, and each
 * call opens a new connection, so calls share no state. A result without a value means success;
 * otherwise the text is the reason.
 */
#include "backend/emulator_accounts.h"

#include "utils/json.h"

#include <QTcpSocket>
#include <QUrl>

namespace standin {

namespace {

constexpr int kWaitMs = 10000;

std::optional<QString> deleteAccount(const QString &address, const QString &projectId, const QString &uid)
{
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = colon > 0 ? address.mid(colon + 1).toUInt(&portOk) : 0;
    if (!portOk || port == 0 || port > 65535) {
        return QStringLiteral("no valid Auth emulator address");
    }
    const QString host = address.left(colon);
    QTcpSocket socket;
    socket.connectToHost(host, quint16(port));
    if (!socket.waitForConnected(kWaitMs)) {
        return QStringLiteral("the Auth emulator does not answer");
    }
    const QByteArray body = QByteArray::fromStdString(Json{{"localId", uid.toStdString()}}.dump());
    QByteArray request = "POST /identitytoolkit.googleapis.com/v1/projects/" + QUrl::toPercentEncoding(projectId)
                         + "/accounts:delete HTTP/1.1\r\n";
    request += "Host: " + address.toUtf8() + "\r\n";
    // The emulator's credential for admin calls.
    request += "Authorization: Bearer owner\r\n";
    request += "Content-Type: application/json\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Asks the emulator to close the connection after answering; that close is what ends the read
    // loop below without waiting for the timeout.
    request += "Connection: close\r\n\r\n";
    request += body;
    socket.write(request);
    if (!socket.waitForBytesWritten(kWaitMs)) {
        return QStringLiteral("the Auth emulator does not answer");
    }
    QByteArray answer;
    // The time limit applies to each wait for more data, not to the whole answer.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(kWaitMs)) {
        answer += socket.readAll();
    }
    // Picks up bytes that arrived together with the close, when the loop ends before reading them.
    answer += socket.readAll();
    const qsizetype lineEnd = answer.indexOf("\r\n");
    const QList<QByteArray> statusLine = answer.left(lineEnd).split(' ');
    // "HTTP/1.1 200 OK" gives 200; an empty answer gives 0 and so counts as a failure.
    const int status = statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
    if (status < 200 || status >= 300) {
        return QStringLiteral("the Auth emulator answered %1").arg(status);
    }
    return std::nullopt;
}

} // namespace

std::function<std::optional<QString>(const QString &uid)> emulatorAccountDeleter(QString address, QString projectId)
{
    return [address = std::move(address), projectId = std::move(projectId)](const QString &uid) {
        return deleteAccount(address, projectId, uid);
    };
}

} // namespace standin
