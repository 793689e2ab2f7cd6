#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <nlohmann/json.hpp>

class QTcpServer;
class QTcpSocket;

// A stand-in for the stores on 127.0.0.1: the iTunes Search API ("/search", "/lookup"), the
// App Store search-hints service and the Google Play pages (play_standin_routes.h), answered from
// fixture files:
//   itunes/apps.json    the catalogue: application objects as the lookup answers them, each
//                       with an extra "countries" list (absent: listed everywhere)
//   itunes/search.json  "<country>|<term>" -> the track ids a search finds, in store order
//   hints/hints.json    "<storefront id>|<prefix>" -> the hint terms
// A search the fixtures do not list finds the catalogue's applications by the words of their
// name, developer and bundle id (searchFinds in fixture_search.h); unknown prefixes get an empty
// hints array, and an application not listed in a country is not found there. Further stores add routes with addRoute.
// Picture addresses in the answers (the fixtures' made-up hosts) point at this server's /artwork/,
// which answers each with a generated icon, so a client showing them never leaves the machine;
// those downloads are not counted among the requests. The answer methods below, called without
// the network, keep the fixtures' addresses.
class StoreStandinServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;
        QList<QPair<QString, QString>> query; // decoded, in order
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;

        QString queryValue(const QString &name) const;
    };
    struct Response {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
    };
    using Route = std::function<Response(const Request &)>;

    explicit StoreStandinServer(QString fixturesDir = defaultFixturesDir(), QObject *parent = nullptr);
    ~StoreStandinServer() override;

    static QString defaultFixturesDir();

    // Listens on 127.0.0.1 (port 0: any free port). False when the port is taken.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QUrl baseUrl() const;

    void addRoute(const QString &path, Route route);
    // Answers every store request (pictures aside) with this status and an empty JSON body, as a
    // store that is down would; 0 answers normally again. Such requests are counted too.
    void setFailureStatus(int status) { m_failureStatus = status; }
    int requestCount() const { return m_requestCount; }
    QList<Request> requests() const { return m_requests; }

    // The answers themselves, without the network.
    Response search(const Request &request) const;
    Response lookup(const Request &request) const;
    Response hints(const Request &request) const;

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    nlohmann::ordered_json readFixture(const QString &relativePath) const;
    nlohmann::ordered_json catalogueEntry(const nlohmann::ordered_json &app) const;
    bool listedIn(const nlohmann::ordered_json &app, const QString &country) const;

    QString m_fixturesDir;
    QTcpServer *m_server;
    QHash<QString, Route> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    int m_requestCount = 0;
    int m_failureStatus = 0;
};
