/*
 * Speaks just enough HTTP/1.1 to turn bytes from TCP sockets into requests for one handler. Each
 * accepted socket gets its own entry in `m_buffers`; `onReadyRead` appends what has arrived, cuts
 * complete requests off the front and calls the handler for them in turn, so replies leave in the
 * order of the requests. `writeReply` is the way out for both replies and refusals, and a refusal
 * closes the connection because the start of the next request can no longer be found.
 */
#include "backend/standin_http.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace standin {

namespace {

QByteArray reason(int status)
{
    // A status that is not listed, such as the 500 sent when the handler throws, goes out with the
    // word "Status"; clients go by the number.
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    default: return "Status";
    }
}

void writeReply(QTcpSocket *socket, const HttpReply &reply, bool close)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    // A 204 has no body by definition, so it carries neither a length nor a type; other replies
    // need the length, since a kept-alive connection gives no other sign of where the body ends.
    if (reply.status != 204) {
        out += "Content-Type: " + reply.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    }
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    if (reply.status != 204) {
        out += reply.body;
    }
    socket->write(out);
    // `disconnectFromHost` lets the bytes just written go out before it closes.
    if (close) {
        socket->disconnectFromHost();
    }
}

} // namespace

// The caller must pass the name in lower case, as the map stores it. A missing header and an empty
// one both give an empty array.
QByteArray HttpRequest::header(const QByteArray &lowerName) const
{
    const auto it = headers.find(lowerName);
    return it == headers.end() ? QByteArray() : it->second;
}

std::optional<QString> HttpRequest::queryValue(const QString &name) const
{
    // The first of several equal names wins. A name present without a value gives an empty string,
    // a missing one `nullopt`.
    for (const auto &[key, value] : query) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

HttpServer::HttpServer(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress &address, quint16 port) { return m_server->listen(address, port); }

quint16 HttpServer::port() const { return m_server->serverPort(); }

void HttpServer::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied here.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_buffers[socket] = QByteArray();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // The socket is still emitting this signal, so it may only be deleted later; its buffer
        // goes at once, and a late read then finds no entry.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.erase(socket);
            socket->deleteLater();
        });
    }
}

void HttpServer::onReadyRead(QTcpSocket *socket)
{
    auto found = m_buffers.find(socket);
    if (found == m_buffers.end()) {
        return;
    }
    QByteArray &buffer = found->second;
    buffer += socket->readAll();
    // One read may bring half a request or several at once, so the loop runs until the buffer
    // holds no complete request.
    while (true) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // A head still unfinished at 65,536 bytes may go on; one byte more is refused.
            if (buffer.size() > 64 * 1024) {
                writeReply(socket, {400, R"({"message":"Request head too large"})"}, true);
            }
            return;
        }
        // Splitting at "\n" leaves a "\r" on the lines, which `trimmed` takes off.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3) {
            writeReply(socket, {400, R"({"message":"Malformed request"})"}, true);
            return;
        }
        HttpRequest request;
        request.method = requestLine[0];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            // The first colon divides name and value, so "Host: localhost:8080" keeps its port. A
            // line without a name is skipped, and a repeated header keeps its last value.
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                request.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
            }
        }
        bool lengthOk = true;
        const qsizetype length = request.header("content-length").isEmpty() ? 0 : request.header("content-length").toLongLong(&lengthOk);
        // Only Content-Length marks the end of a body here, so a request with any
        // Transfer-Encoding is refused along with a bad, negative or too large length.
        if (!lengthOk || length < 0 || length > kMaxBody || !request.header("transfer-encoding").isEmpty()) {
            writeReply(socket, {413, R"({"message":"Unsupported or too large body"})"}, true);
            return;
        }
        // With the blank line found at 40 and a length of 10, 54 bytes are needed. Until then the
        // buffer stays untouched and the head is parsed again on the next read.
        if (buffer.size() < headEnd + 4 + length) {
            return; // the body is still coming
        }
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);

        const QByteArray target = requestLine[1];
        const qsizetype mark = target.indexOf('?');
        request.rawPath = mark < 0 ? target : target.left(mark);
        // Splitting comes before decoding, so "/a%2Fb/c" gives "a/b" and "c". Empty segments are
        // dropped, so doubled or trailing slashes make no difference.
        for (const QByteArray &segment : request.rawPath.split('/')) {
            if (!segment.isEmpty()) {
                request.segments << QString::fromUtf8(QByteArray::fromPercentEncoding(segment));
            }
        }
        if (mark >= 0) {
            for (const QByteArray &pair : target.mid(mark + 1).split('&')) {
                if (pair.isEmpty()) {
                    continue;
                }
                // Only the first "=" divides: "a=b=c" gives "b=c" for "a".
                const qsizetype eq = pair.indexOf('=');
                const QByteArray name = eq < 0 ? pair : pair.left(eq);
                const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
                request.query.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
            }
        }
        const bool close = request.header("connection").toLower() == "close";
        HttpReply reply;
        // An exception must not travel up into Qt's event loop, so it becomes a 500 and the
        // connection lives on.
        try {
            reply = m_handler(request);
        } catch (const std::exception &e) {
            reply = {500, QByteArray(R"({"message":"Internal error"})")};
        }
        writeReply(socket, reply, close);
        // Closing can erase the buffer that `buffer` refers to, so it must not be touched again.
        if (close) {
            return;
        }
    }
}

} // namespace standin
