/*
 * A small HTTP/1.1 server on the loopback address that records each parsed request and answers it
 * from a script. Received bytes collect in a buffer per connection; processBuffer takes one
 * request out of it, choose picks the answer, and startAnswer, writeChunks and finishAnswer send
 * it with the scripted delays and ending. A kept-alive connection then returns to processBuffer
 * for its next request. Everything runs on the event loop of the server's thread, so that loop has
 * to turn for anything to be answered. The busy and closing flags keep answers on one connection
 * in order.
 */
#include "support/scripted_http_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testkit {

namespace {

// A code outside the table still gets a valid status line: 418 without a scripted reason is sent
// as "418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

bool hasHeaderIn(const HeaderList &headers, const QByteArray &name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// Runs `fn` after `delay` unless `context` is gone by then; a zero delay still waits for the
// next turn of the event loop so that answers never re-enter the reading code.
template <typename Fn>
void later(QObject *context, std::chrono::milliseconds delay, Fn fn)
{
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(fn));
}

} // namespace

// Gives the first match when a header is repeated. A missing header and an empty one both give an
// empty value; hasHeader tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const { return hasHeaderIn(headers, name); }

ScriptedResponse ScriptedResponse::ok(QByteArray body, QByteArray contentType)
{
    return text(200, std::move(body), std::move(contentType));
}

ScriptedResponse ScriptedResponse::json(int status, QByteArray body)
{
    return text(status, std::move(body), "application/json; charset=utf-8");
}

ScriptedResponse ScriptedResponse::text(int status, QByteArray body, QByteArray contentType)
{
    ScriptedResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append({"Content-Type", std::move(contentType)});
    return r;
}

// Sends no Content-Type and an empty body; startAnswer still adds "Content-Length: 0" unless the
// script sets that header itself.
ScriptedResponse ScriptedResponse::withStatus(int status)
{
    ScriptedResponse r;
    r.status = status;
    return r;
}

ScriptedResponse ScriptedResponse::neverAnswer()
{
    ScriptedResponse r;
    r.head = Head::Never;
    return r;
}

// The head delay serves here as the time until the abort, since no head is sent.
ScriptedResponse ScriptedResponse::dropConnection(std::chrono::milliseconds after)
{
    ScriptedResponse r;
    r.head = Head::Drop;
    r.headDelay = after;
    return r;
}

// Appends without replacing, so a repeated name is sent twice. Setting Content-Length or
// Connection here suppresses the value that startAnswer would work out.
ScriptedResponse &ScriptedResponse::header(QByteArray name, QByteArray value)
{
    headers.append({std::move(name), std::move(value)});
    return *this;
}

ScriptedResponse &ScriptedResponse::delayed(std::chrono::milliseconds delay)
{
    headDelay = delay;
    return *this;
}

// Non-empty parts take the place of the body; an empty list leaves the body in use.
ScriptedResponse &ScriptedResponse::trickle(std::vector<Chunk> parts)
{
    chunks = std::move(parts);
    return *this;
}

// The declared Content-Length stays that of the full body. With a 100-byte body stopped after 40,
// the client is told 100, receives 40, and then sees the connection drop or hang.
ScriptedResponse &ScriptedResponse::stopBodyAfter(qsizetype bytes, BodyStop then)
{
    bodyStopAfter = bytes;
    bodyStop = then;
    return *this;
}

ScriptedResponse &ScriptedResponse::closeConnection()
{
    closeAfter = true;
    return *this;
}

QByteArray ScriptedResponse::fullBody() const
{
    if (chunks.empty()) return body;
    QByteArray all;
    for (const auto &c : chunks) all += c.bytes;
    return all;
}

struct ScriptedHttpServer::Connection {
    int id = 0;
    // Bytes received but not yet consumed: possibly part of a request, or several requests in a
    // row.
    QByteArray buffer;
    bool busy = false;   // an answer is being written
    bool closing = false; // no further request is read
};

ScriptedHttpServer::ScriptedHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_default = ScriptedResponse::text(404, "not found");
    connect(m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
    // Port 0 lets the system pick a free port, so servers can run side by side; port() tells which
    // one it was.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        qFatal("ScriptedHttpServer: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
    }
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // Sockets are children of the server object; abort them so no timer writes to them later.
    auto open = std::move(m_connections);
    m_connections.clear();
    for (auto &[socket, conn] : open) {
        Q_UNUSED(conn);
        // Abort emits disconnected at once, so the handler that erases the map entry and schedules
        // the deletion is detached first.
        socket->disconnect(this);
        socket->abort();
    }
}

quint16 ScriptedHttpServer::port() const { return m_server->serverPort(); }

QUrl ScriptedHttpServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

QUrl ScriptedHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void ScriptedHttpServer::enqueue(ScriptedResponse response) { m_queue.push_back(std::move(response)); }

// An empty method matches requests of any method. Repeated calls for one method and path line up
// their answers in order.
void ScriptedHttpServer::route(QByteArray method, QString path, ScriptedResponse response)
{
    m_routes[{method.toUpper(), std::move(path)}].push_back(std::move(response));
}

void ScriptedHttpServer::setHandler(Handler handler) { m_handler = std::move(handler); }

void ScriptedHttpServer::setDefault(ScriptedResponse response) { m_default = std::move(response); }

// Clears the script and the recorded requests but leaves the port, the open connections and the
// connection numbering as they are.
void ScriptedHttpServer::reset()
{
    m_queue.clear();
    m_routes.clear();
    m_handler = {};
    m_default = ScriptedResponse::text(404, "not found");
    m_requests.clear();
}

RecordedRequest ScriptedHttpServer::lastRequest() const
{
    return m_requests.isEmpty() ? RecordedRequest{} : m_requests.last();
}

void ScriptedHttpServer::dropAllConnections()
{
    // Abort runs the disconnected handler, which erases from m_connections; looping over a copy
    // keeps the iterator valid.
    auto copy = m_connections;
    for (auto &[socket, conn] : copy) {
        Q_UNUSED(conn);
        socket->abort();
    }
}

bool ScriptedHttpServer::waitForRequests(int count, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    // Events are processed while waiting because the server's sockets are served by this same
    // loop; a plain sleep would keep the requests from arriving.
    while (requestCount() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return requestCount() >= count;
}

void ScriptedHttpServer::onNewConnection()
{
    // One newConnection signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto conn = std::make_shared<Connection>();
        conn->id = ++m_connectionCount;
        m_connections[socket] = conn;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.erase(socket);
            // The socket is still emitting its signal here, so its deletion has to wait for the
            // event loop.
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    it->second->buffer += socket->readAll();
    processBuffer(socket);
}

// Takes at most one complete request from the buffer. It returns without consuming anything while
// the head or body is incomplete, and the next readyRead parses again from the start.
void ScriptedHttpServer::processBuffer(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    Connection &conn = *it->second;
    // A request that arrives during an answer stays in the buffer, which keeps the answers in
    // request order.
    if (conn.busy || conn.closing) return;

    const qsizetype headEnd = conn.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    const QList<QByteArray> lines = conn.buffer.left(headEnd).split('\n');
    if (lines.isEmpty()) return;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2) {
        socket->abort();
        return;
    }
    RecordedRequest request;
    request.connectionId = conn.id;
    request.method = requestLine.at(0);
    const QByteArray target = requestLine.at(1);
    // For the target "/a%20b?x=1" the raw path is "/a%20b", the raw query "x=1" and the path "/a
    // b". Routes are matched against the decoded path.
    const qsizetype q = target.indexOf('?');
    request.rawPath = q < 0 ? target : target.left(q);
    request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
    request.path = QUrl::fromPercentEncoding(request.rawPath);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        QByteArray name = line.left(colon).trimmed();
        QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
        request.headers.append({name, value});
    }
    // The 4 skips the blank line's "\r\n\r\n". With headEnd 50 and a Content-Length of 10, the
    // body starts at 54 and the request is complete at 64 bytes.
    const qsizetype bodyStart = headEnd + 4;
    if (conn.buffer.size() - bodyStart < contentLength) return; // wait for the rest of the body
    request.body = conn.buffer.mid(bodyStart, contentLength);
    conn.buffer.remove(0, bodyStart + contentLength);

    const bool clientWantsClose = request.header("Connection").toLower().contains("close")
        || requestLine.value(2).trimmed() == "HTTP/1.0";
    m_requests.append(request);
    // The answer is picked before requestReceived is emitted, so a slot that changes the script
    // affects later requests. Setting busy first stops a slot that turns the event loop from
    // starting a second answer on this connection.
    ScriptedResponse response = choose(request);
    conn.busy = true;
    emit requestReceived(int(m_requests.size()) - 1);
    startAnswer(socket, std::move(response), clientWantsClose);
}

// The queue wins over routes whatever the path, then come routes, the handler and the default. A
// handler that returns no value falls through to the default.
ScriptedResponse ScriptedHttpServer::choose(const RecordedRequest &request)
{
    if (!m_queue.empty()) {
        ScriptedResponse r = std::move(m_queue.front());
        m_queue.pop_front();
        return r;
    }
    // A route for the exact method is tried before one registered for any method.
    for (const QByteArray &method : {request.method.toUpper(), QByteArray()}) {
        auto it = m_routes.find({method, request.path});
        if (it != m_routes.end() && !it->second.empty()) {
            // The last answer of a route is copied and stays. With A and B registered, the
            // requests get A, B, B and so on.
            if (it->second.size() > 1) {
                ScriptedResponse r = std::move(it->second.front());
                it->second.pop_front();
                return r;
            }
            return it->second.front();
        }
    }
    if (m_handler) {
        if (auto r = m_handler(request)) return std::move(*r);
    }
    return m_default;
}

void ScriptedHttpServer::startAnswer(QTcpSocket *socket, ScriptedResponse response, bool clientWantsClose)
{
    if (response.head == ScriptedResponse::Head::Never) {
        // The socket stays open but its later requests are ignored, and it counts as left hanging
        // at once.
        m_connections[socket]->closing = true;
        ++m_leftHanging;
        return;
    }
    if (response.head == ScriptedResponse::Head::Drop) {
        m_connections[socket]->closing = true;
        later(socket, response.headDelay, [socket] { socket->abort(); });
        return;
    }
    later(socket, response.headDelay, [this, socket, response = std::move(response), clientWantsClose] {
        const bool close = clientWantsClose || response.closeAfter;
        QByteArray full = response.fullBody();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
            + (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
        for (const auto &h : response.headers) head += h.first + ": " + h.second + "\r\n";
        // Uses the size of the whole body even when the script cuts it short, which is how the
        // client can notice the missing part.
        if (!hasHeaderIn(response.headers, "Content-Length")) {
            head += "Content-Length: " + QByteArray::number(full.size()) + "\r\n";
        }
        if (!hasHeaderIn(response.headers, "Connection")) {
            head += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        }
        head += "\r\n";
        socket->write(head);

        // The body as a list of timed chunks, cut where the script stops it.
        auto chunks = std::make_shared<std::vector<ScriptedResponse::Chunk>>();
        if (response.chunks.empty()) {
            chunks->push_back({std::chrono::milliseconds(0), response.body});
        } else {
            *chunks = response.chunks;
        }
        EndAction end = close ? EndAction::Close : EndAction::KeepAlive;
        if (response.bodyStopAfter) {
            // Trims the chunks to the byte limit. Chunks "abcd" and "efgh" with a limit of 6 leave
            // 2 after the first, so "abcd" and "ef" are sent. A limit of 0 sends the head alone.
            qsizetype left = *response.bodyStopAfter;
            std::vector<ScriptedResponse::Chunk> cut;
            for (auto &c : *chunks) {
                if (left <= 0) break;
                cut.push_back({c.delay, c.bytes.left(left)});
                left -= cut.back().bytes.size();
            }
            *chunks = std::move(cut);
            // A scripted stop overrides both keep-alive and close, even when the limit is larger
            // than the body.
            end = response.bodyStop == ScriptedResponse::BodyStop::Drop ? EndAction::Drop : EndAction::Hang;
            m_connections[socket]->closing = true;
        }
        writeChunks(socket, chunks, 0, end);
    });
}

void ScriptedHttpServer::writeChunks(QTcpSocket *socket, std::shared_ptr<std::vector<ScriptedResponse::Chunk>> chunks,
                                     std::size_t index, EndAction end)
{
    // The client may have gone during a delay; the map entry disappears on disconnect, so this
    // check comes before the socket is touched.
    if (m_connections.find(socket) == m_connections.end()) return;
    if (index >= chunks->size()) {
        finishAnswer(socket, end);
        return;
    }
    auto writeOne = [this, socket, chunks, index, end] {
        socket->write((*chunks)[index].bytes);
        socket->flush();
        writeChunks(socket, chunks, index + 1, end);
    };
    // Each delay counts from the previous chunk: delays of 0, 50 and 50 ms write at about 0, 50
    // and 100 ms.
    const auto delay = (*chunks)[index].delay;
    if (delay.count() > 0) {
        later(socket, delay, writeOne);
    } else {
        writeOne();
    }
}

void ScriptedHttpServer::finishAnswer(QTcpSocket *socket, EndAction end)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    switch (end) {
    case EndAction::Hang:
        // Busy stays true, so nothing more is read from this connection as a request.
        ++m_leftHanging;
        return;
    case EndAction::Drop:
        // Abort discards unsent data, so the cut body is pushed out first.
        socket->flush();
        socket->abort();
        return;
    case EndAction::Close:
        it->second->closing = true;
        socket->disconnectFromHost(); // writes what is pending first
        return;
    case EndAction::KeepAlive:
        // Busy must be cleared before processBuffer runs again, or it would return at once.
        it->second->busy = false;
        // A request that arrived while this one was answered is answered next.
        QTimer::singleShot(0, socket, [this, socket] { processBuffer(socket); });
        return;
    }
}

} // namespace testkit
