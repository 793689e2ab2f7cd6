#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <map>

class QTcpServer;
class QTcpSocket;

namespace standin {

struct HttpRequest {
    QByteArray method;
    QByteArray rawPath;
    QStringList segments; // the path split at "/", each segment percent-decoded on its own
    QList<QPair<QString, QString>> query;
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const;
    std::optional<QString> queryValue(const QString &name) const;
};

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
};

// A small HTTP/1.1 server (Content-Length framing, keep-alive) that hands every request to one
// handler on the event loop.
class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;

    explicit HttpServer(Handler handler, QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;

    static constexpr qsizetype kMaxBody = 64 * 1024 * 1024;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    Handler m_handler;
    QTcpServer *m_server;
    std::map<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace standin
