/*
 * Runs a local HTTP front that reads requests from its clients, reports them through onRequest and
 * forwards them to m_backend, then writes the answer back on the same socket. Bytes gather in
 * m_buffers until a head and its body are complete, and m_busy holds back further requests on that
 * socket until answered() has replied. m_passing keeps the cancel handle of the running exchange,
 * so a client that disconnects also ends its request. listen() has to succeed before baseAddress()
 * is of use.
 */
#include "backend_recorder.h"

#include "services/network/http_exchange.h"
#include "utils/detached.h"
#include "utils/json.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Headers that belong to one connection and are not passed on.
bool hopByHop(const QByteArray &lowerName)
{
    // Names are compared byte for byte, so callers must lower the case first. The client's
    // accept-encoding is held back too, as reply() writes no Content-Encoding header.
    static const QList<QByteArray> names{"host", "connection", "keep-alive", "content-length", "transfer-encoding",
                                         "accept-encoding", "proxy-connection", "proxy-authorization", "te",
                                         "upgrade"};
    return names.contains(lowerName);
}

} // namespace

BackendRecorder::BackendRecorder(QUrl backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &BackendRecorder::onConnection);
}

BackendRecorder::~BackendRecorder() = default;

// Port 0 lets the system pick a free port, which baseAddress() reads back; binding to the loopback
// address keeps other machines out.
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
            // take() removes the handle as it returns it, and gives null when no request is
            // running.
            if (const auto passing = m_passing.take(socket)) passing->cancel();
            socket->deleteLater();
        });
    }
}

void BackendRecorder::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    // Bytes are stored even while a request is in progress, and answered() comes back for them.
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
        headers.emplaceBack(name, value);
    }
    // Checked as soon as the head is in, so an oversized body is refused without waiting for it.
    if (length < 0 || length > kMaxBody) {
        reply(socket, 413, "application/json", R"({"message":"body too large"})");
        socket->disconnectFromHost();
        return;
    }
    // With headEnd 120 and length 30, 154 bytes are needed: the body starts at 124, and whatever
    // follows byte 153 stays buffered as the next request.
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
    // The client's path replaces the backend's own, leaving its scheme, host and port. Staying
    // encoded in both steps keeps an escape such as %2F from turning into a slash.
    url.setPath(relative.path(QUrl::FullyEncoded), QUrl::StrictMode);
    url.setQuery(relative.query(QUrl::FullyEncoded), QUrl::StrictMode);
    HttpExchange::Request request;
    request.method = std::move(method);
    request.url = url;
    request.body = std::move(body);
    request.redirects = HttpExchange::Redirects::Manual;
    // The client's own time limit ends a request that hangs; this front only passes it on.
    request.timeout = std::chrono::minutes(10);
    request.maxBodyBytes = kMaxBody;
    for (const auto &[name, value] : headers) {
        if (!hopByHop(name.toLower())) request.headers.emplaceBack(name, value);
    }
    request.cancel = std::make_shared<HttpExchange::Cancel>();
    m_passing.insert(socket, request.cancel);
    m_busy[socket] = true;
    ++m_inFlight;
    // Everything comes in as parameters, which live in the coroutine's frame; captures would die
    // with the lambda object. The QPointers turn null if the recorder or socket is deleted during
    // the wait.
    spawnDetached([](QPointer<BackendRecorder> self, QPointer<QTcpSocket> client,
                     HttpExchange::Request passed) -> QCoro::Task<void> {
        int status = 502;
        QByteArray contentType = "application/json";
        QByteArray body;
        try {
            auto exchange = HttpExchange::send(std::move(passed));
            const HttpExchange::Answer answer = co_await std::move(exchange);
            status = answer.status;
            contentType = answer.header("Content-Type");
            body = answer.body;
        } catch (const HttpExchange::Failure &failure) {
            // No answer from the backend (or the client has gone): the client sees a gateway
            // failure with the reason.
            const Json message{{"message", failure.detail().toStdString()}};
            body = QByteArray::fromStdString(message.dump());
        }
        if (self) self->answered(client, status, contentType, body);
    }(this, socket, std::move(request)));
}

void BackendRecorder::answered(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body)
{
    // Counted down before the socket check, so the count also balances when the client has gone.
    --m_inFlight;
    if (!socket) return;
    m_passing.remove(socket);
    reply(socket, status, contentType, body);
    m_busy[socket] = false;
    // Bytes already read raise no new readyRead, so a request that arrived meanwhile would stall
    // without this call. The busy flag must be cleared first, or onReadyRead() returns at once.
    if (!m_buffers.value(socket).isEmpty()) onReadyRead(socket);
}

void BackendRecorder::reply(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    if (!contentType.isEmpty()) head += "Content-Type: " + contentType + "\r\n";
    // The connection stays open, so the client relies on this length to find the end of the body.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
    socket->write(head + body);
}
