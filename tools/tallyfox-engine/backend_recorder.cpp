#include "backend_recorder.h"

#include "utils/json.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Headers that belong to one connection and are not passed on.
bool hopByHop(const QByteArray &lowerName)
{
    static const QList<QByteArray> names{"host", "connection", "keep-alive", "content-length", "transfer-encoding",
                                         "accept-encoding", "proxy-connection", "proxy-authorization", "te",
                                         "upgrade"};
    return names.contains(lowerName);
}

} // namespace

BackendRecorder::BackendRecorder(QUrl backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend)), m_server(new QTcpServer(this)),
      m_network(new QNetworkAccessManager(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &BackendRecorder::onConnection);
}

BackendRecorder::~BackendRecorder() = default;

bool BackendRecorder::listen() { return m_server->listen(QHostAddress::LocalHost, 0); }

QString BackendRecorder::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(m_server->serverPort());
}

void BackendRecorder::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_busy.remove(socket);
            socket->deleteLater();
        });
    }
}

void BackendRecorder::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One request at a time per connection; the next is read once the answer is written.
    if (m_busy.value(socket)) return;
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 3) {
        reply(socket, 400, "application/json", R"({"message":"bad request line"})");
        socket->disconnectFromHost();
        return;
    }
    QList<QPair<QByteArray, QByteArray>> headers;
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name.toLower() == "content-length") length = value.toLongLong();
        headers.append({name, value});
    }
    if (length < 0 || length > kMaxBody) {
        reply(socket, 413, "application/json", R"({"message":"body too large"})");
        socket->disconnectFromHost();
        return;
    }
    if (buffer.size() < headEnd + 4 + length) return;
    QByteArray body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);
    Request request{requestLine.at(0), requestLine.at(1), body};
    ++m_received;
    if (onRequest) onRequest(request);
    forward(socket, request.method, request.target, headers, body);
}

void BackendRecorder::forward(QTcpSocket *socket, QByteArray method, QByteArray target,
                              QList<QPair<QByteArray, QByteArray>> headers, QByteArray body)
{
    QUrl url = m_backend;
    const QUrl relative = QUrl::fromEncoded(target);
    url.setPath(relative.path(QUrl::FullyEncoded), QUrl::StrictMode);
    url.setQuery(relative.query(QUrl::FullyEncoded), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers) {
        if (!hopByHop(name.toLower())) request.setRawHeader(name, value);
    }
    m_busy[socket] = true;
    ++m_inFlight;
    QNetworkReply *sent = m_network->sendCustomRequest(request, method, body);
    QPointer<QTcpSocket> target_ = socket;
    connect(sent, &QNetworkReply::finished, this, [this, sent, target_] {
        sent->deleteLater();
        --m_inFlight;
        const QVariant status = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray answer = sent->readAll();
        if (!target_) return;
        if (status.isValid()) {
            reply(target_, status.toInt(), sent->header(QNetworkRequest::ContentTypeHeader).toByteArray(), answer);
        } else {
            // No answer from the backend: the client sees a gateway failure with the reason.
            const Json message{{"message", sent->errorString().toStdString()}};
            reply(target_, 502, "application/json", QByteArray::fromStdString(message.dump()));
        }
        m_busy[target_] = false;
        if (!m_buffers.value(target_).isEmpty()) onReadyRead(target_);
    });
}

void BackendRecorder::reply(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    if (!contentType.isEmpty()) head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
    socket->write(head + body);
}
