#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace testkit {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QString path;        // percent-decoded path, without the query
    QByteArray rawPath;  // the path exactly as sent
    QByteArray rawQuery; // the part after "?", exactly as sent (empty when there is none)
    HeaderList headers;  // in the order sent, names as sent
    QByteArray body;
    int connectionId = 0; // which accepted connection carried it (1 = the first)

    // The first header of that name (case-insensitive), or an empty value.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// One scripted answer. The default is "200 OK" with an empty body.
struct ScriptedResponse {
    // How the head of the answer goes out.
    enum class Head {
        Send,  // after `headDelay`, the status line and headers
        Never, // nothing ever comes; the connection stays open
        Drop,  // after `headDelay`, the connection is closed without any answer
    };
    // What happens after `bodyStopAfter` bytes of the body (only when that is set).
    enum class BodyStop {
        Hang, // nothing more comes; the connection stays open
        Drop, // the connection is closed
    };
    struct Chunk {
        std::chrono::milliseconds delay{0}; // before this chunk is written
        QByteArray bytes;
    };

    int status = 200;
    QByteArray reason; // empty: the usual phrase for the status
    HeaderList headers; // Content-Length is added unless given here
    QByteArray body;    // used when `chunks` is empty
    std::vector<Chunk> chunks; // a trickling body: written one by one after their delays
    std::chrono::milliseconds headDelay{0};
    Head head = Head::Send;
    std::optional<qsizetype> bodyStopAfter; // send only this many body bytes, then `bodyStop`
    BodyStop bodyStop = BodyStop::Hang;
    bool closeAfter = false; // answer with "Connection: close" and close afterwards

    // Builders.
    static ScriptedResponse ok(QByteArray body = {}, QByteArray contentType = "text/plain");
    static ScriptedResponse json(int status, QByteArray body);
    static ScriptedResponse text(int status, QByteArray body, QByteArray contentType = "text/plain; charset=utf-8");
    static ScriptedResponse withStatus(int status);
    static ScriptedResponse neverAnswer();
    static ScriptedResponse dropConnection(std::chrono::milliseconds after = std::chrono::milliseconds(0));

    ScriptedResponse &header(QByteArray name, QByteArray value);
    ScriptedResponse &delayed(std::chrono::milliseconds delay);
    ScriptedResponse &trickle(std::vector<Chunk> parts);
    ScriptedResponse &stopBodyAfter(qsizetype bytes, BodyStop then = BodyStop::Hang);
    ScriptedResponse &closeConnection();

    // The whole body the head announces (chunks joined, or `body`).
    QByteArray fullBody() const;
};

// An HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that answers from a script and
// records every request. Answers are chosen in this order:
//   1. the queue (`enqueue`), first in first out;
//   2. the routes (`route`): method (empty = any) and path (without query) matched exactly; a route
//      given several answers uses them in order and keeps repeating the last one;
//   3. the handler (`setHandler`) when it returns an answer;
//   4. the default answer (404 unless `setDefault` is called).
// Connections are kept alive (Content-Length framing) unless the client or the answer says
// "Connection: close". Requests on one connection are answered one after the other.
class ScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<std::optional<ScriptedResponse>(const RecordedRequest &)>;

    explicit ScriptedHttpServer(QObject *parent = nullptr);
    ~ScriptedHttpServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;
    // The base address followed by the given path (and query), e.g. url("/api/v1/x?a=1").
    QUrl url(const QString &pathAndQuery) const;

    void enqueue(ScriptedResponse response);
    void route(QByteArray method, QString path, ScriptedResponse response);
    void setHandler(Handler handler);
    void setDefault(ScriptedResponse response);
    // Forgets the queue, routes and handler (the default goes back to 404) and the recorded requests.
    void reset();

    QList<RecordedRequest> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    RecordedRequest lastRequest() const;
    // The number of connections accepted so far.
    int connectionCount() const { return m_connectionCount; }
    // The number of accepted connections the client has not closed yet.
    int openConnectionCount() const { return int(m_connections.size()); }
    // The number of answers left hanging so far: a head that never comes, or a body that stops and
    // hangs (each counted once its script has got there).
    int leftHangingCount() const { return m_leftHanging; }
    // Closes every open connection at once (abort).
    void dropAllConnections();

    // Runs the event loop until `count` requests have been received or `limit` has passed.
    bool waitForRequests(int count, std::chrono::milliseconds limit = std::chrono::seconds(5));

signals:
    void requestReceived(int index);

private:
    struct Connection;
    enum class EndAction { KeepAlive, Close, Hang, Drop };
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void processBuffer(QTcpSocket *socket);
    ScriptedResponse choose(const RecordedRequest &request);
    void startAnswer(QTcpSocket *socket, ScriptedResponse response, bool clientWantsClose);
    void writeChunks(QTcpSocket *socket, std::shared_ptr<std::vector<ScriptedResponse::Chunk>> chunks,
                     std::size_t index, EndAction end);
    void finishAnswer(QTcpSocket *socket, EndAction end);

    QTcpServer *m_server = nullptr;
    std::deque<ScriptedResponse> m_queue;
    std::map<std::pair<QByteArray, QString>, std::deque<ScriptedResponse>> m_routes;
    Handler m_handler;
    ScriptedResponse m_default;
    QList<RecordedRequest> m_requests;
    int m_connectionCount = 0;
    int m_leftHanging = 0;
    std::map<QTcpSocket *, std::shared_ptr<Connection>> m_connections;
};

} // namespace testkit
