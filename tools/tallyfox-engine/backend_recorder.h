#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUrl>

#include "services/network/http_exchange.h"

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A loopback front for the backend: the endpoint objects talk to it, it reports every request
// as it arrives (method, path with query, body) and passes it on unchanged to the backend,
// whose answer goes back as received. Headers travel with the request but are never reported.
class BackendRecorder : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as requested
        QByteArray body;
    };

    // `backend`: the backend's origin (scheme, host, port).
    explicit BackendRecorder(QUrl backend, QObject *parent = nullptr);
    ~BackendRecorder() override;

    bool listen();
    // "http://127.0.0.1:<port>/api/v1"
    QString baseAddress() const;

    std::function<void(const Request &)> onRequest;
    int received() const { return m_received; }
    int inFlight() const { return m_inFlight; }

    static constexpr qsizetype kMaxBody = 64 * 1024 * 1024;

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    void forward(QTcpSocket *socket, QByteArray method, QByteArray target, QList<QPair<QByteArray, QByteArray>> headers,
                 QByteArray body);
    static void reply(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body);
    // The backend's answer (or none, with the reason) goes back on the connection it came from.
    void answered(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body);

    QUrl m_backend;
    QTcpServer *m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, bool> m_busy;
    // Ends the request passed on for a connection when its client hangs up (a client whose own
    // time limit ran out): the front then waits for nothing the client no longer wants.
    QHash<QTcpSocket *, std::shared_ptr<HttpExchange::Cancel>> m_passing;
    int m_received = 0;
    int m_inFlight = 0;
};
