/*
 * Answers store requests from fixture files through a small hand-written HTTP loop on the loopback
 * address. Bytes from a socket gather in m_buffers until a whole request is there, which is then
 * parsed, recorded and handed to the route registered under its exact path. The store answers read
 * their fixtures again on each call and return a Response, so they also work without a socket.
 * Before the response is written, picture hosts in its body are swapped for this server's own
 * address. That address carries the real port only after listen has succeeded.
 */
#include "store_standin_server.h"

#include "fixture_search.h"
#include "play_standin_routes.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

using Json = nlohmann::ordered_json;

namespace {

// Only the codes listed have a phrase of their own. The default covers whatever setFailureStatus
// is given: 503 becomes "Server Error" and 429 becomes "Status".
QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return status >= 500 ? "Server Error" : "Status";
    }
}

QByteArray escapeXml(const QString &text)
{
    QString out = text;
    // The ampersand has to go first. Replaced last, it would escape the entities just written, so
    // "<" would end up as "&amp;lt;". Quotes can stay because the text is only placed between
    // tags, not in attributes.
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out.toUtf8();
}

// The made-up picture hosts the fixtures name; answers point them at this server's /artwork/.
constexpr const char *kFixturePictureHosts[] = {"https://cdn.example.invalid/", "https://play-lh.example/"};
constexpr const char kArtworkPath[] = "/artwork/";

// A square icon in a colour of its own per address, as PNG.
QByteArray artworkFor(const QString &path)
{
    // The hash makes repeated requests for one path give the same colour. It is unsigned, so the
    // remainder stays within the 0 to 359 that a hue allows; a hash of 725 gives hue 5.
    const uint seed = qHash(path);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromHsv(int(seed % 360), 140, 210));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 170));
    painter.drawEllipse(QRectF(28, 28, 44, 44));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Strings are taken raw because dump() would keep their quotes. Other kinds become their JSON
// text, so a numeric id 42 can be compared with the "42" of a query.
QString textOf(const Json &value)
{
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

} // namespace

// The first pair of that name wins, and case matters. An absent name and one with an empty value
// both give an empty string, so callers can't tell them apart.
QString StoreStandinServer::Request::queryValue(const QString &name) const
{
    for (const auto &pair : query) {
        if (pair.first == name) {
            return pair.second;
        }
    }
    return {};
}

StoreStandinServer::StoreStandinServer(QString fixturesDir, QObject *parent)
    : QObject(parent), m_fixturesDir(std::move(fixturesDir)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &StoreStandinServer::onConnection);
    addRoute(QStringLiteral("/search"), [this](const Request &r) { return search(r); });
    addRoute(QStringLiteral("/lookup"), [this](const Request &r) { return lookup(r); });
    addRoute(QStringLiteral("/WebObjects/MZSearchHints.woa/wa/hints"), [this](const Request &r) { return hints(r); });
    play_standin::installRoutes(*this, m_fixturesDir);
}

StoreStandinServer::~StoreStandinServer() = default;

QString StoreStandinServer::defaultFixturesDir() { return QStringLiteral(TALLYFOX_STANDIN_STORES_FIXTURES); }

bool StoreStandinServer::listen(quint16 port) { return m_server->listen(QHostAddress::LocalHost, port); }

quint16 StoreStandinServer::port() const { return m_server->serverPort(); }

// Asks for the port on each call, so the address follows the port chosen by listen(0). Before
// listening the port is 0.
QUrl StoreStandinServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

// A second route for the same path replaces the first.
void StoreStandinServer::addRoute(const QString &path, Route route) { m_routes.insert(path, std::move(route)); }

Json StoreStandinServer::readFixture(const QString &relativePath) const
{
    QFile file(m_fixturesDir + QLatin1Char('/') + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return Json();
    }
    const QByteArray bytes = file.readAll();
    // With exceptions switched off, malformed JSON gives a discarded value, and a file that can't
    // be opened gives null above. Neither is an array or an object, so the callers' kind checks
    // turn both into an empty answer.
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
}

bool StoreStandinServer::listedIn(const Json &app, const QString &country) const
{
    auto countries = app.find("countries");
    // No country in the request, or no "countries" array in the entry, means no restriction. An
    // empty array is different: the loop finds nothing and the application is listed nowhere.
    if (country.isEmpty() || countries == app.end() || !countries->is_array()) {
        return true;
    }
    for (const Json &c : *countries) {
        if (c.is_string() && QString::fromStdString(c.get<std::string>()).compare(country, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

Json StoreStandinServer::catalogueEntry(const Json &app) const
{
    Json entry = app;
    // "countries" belongs to the fixtures, not to the store's answer. The erase works on a copy,
    // and the other keys keep their order because Json is an ordered type.
    entry.erase("countries");
    return entry;
}

StoreStandinServer::Response StoreStandinServer::search(const Request &request) const
{
    // Term and country are lowered to form the key: " Photo Editor " with "US" looks up "us|photo
    // editor". Keys in search.json must therefore be lower case and trimmed.
    const QString term = request.queryValue(QStringLiteral("term")).trimmed().toLower();
    const QString country = request.queryValue(QStringLiteral("country")).toLower();
    bool limitOk = false;
    int limit = request.queryValue(QStringLiteral("limit")).toInt(&limitOk);
    // A missing, non-numeric, zero or negative limit falls back to 50. Larger values are taken as
    // given.
    if (!limitOk || limit <= 0) {
        limit = 50;
    }
    const Json apps = readFixture(QStringLiteral("itunes/apps.json"));
    const Json searches = readFixture(QStringLiteral("itunes/search.json"));
    Json results = Json::array();
    const std::string key = (country + QLatin1Char('|') + term).toStdString();
    // contains() must come before searches[key], since reading an absent key of a const object is
    // undefined. A key with an empty list still counts as listed and gives no results instead of
    // falling through to the word search.
    if (apps.is_array() && searches.is_object() && searches.contains(key)) {
        // A search the fixtures list answers in their order (the rank checks rely on it).
        for (const Json &id : searches[key]) {
            // The limit counts applications added, not ids tried. With limit 2 and ids 1, 2, 3,
            // where 2 is not listed in the country, the answer holds 1 and 3.
            if (int(results.size()) >= limit) {
                break;
            }
            for (const Json &app : apps) {
                // Ids are compared as JSON values, so the text "7" does not match the number 7.
                // The inner loop stops only at a listed match, which lets a later entry with the
                // same id but other countries answer.
                if (app.value("trackId", Json()) == id && listedIn(app, country)) {
                    results.push_back(catalogueEntry(app));
                    break;
                }
            }
        }
    } else if (apps.is_array()) {
        // Any other search finds the catalogue's applications by the words of their name,
        // developer and bundle id, in catalogue order.
        for (const Json &app : apps) {
            if (int(results.size()) >= limit) {
                break;
            }
            // The empty-string defaults keep a missing field from being searched as the word
            // "null".
            const QStringList texts{textOf(app.value("trackName", Json(""))), textOf(app.value("artistName", Json(""))),
                                    textOf(app.value("bundleId", Json("")))};
            if (listedIn(app, country) && standin_stores::searchFinds(term, texts)) {
                results.push_back(catalogueEntry(app));
            }
        }
    }
    Json body{{"resultCount", results.size()}, {"results", results}};
    return Response{200, "text/javascript; charset=utf-8", QByteArray::fromStdString(body.dump())};
}

StoreStandinServer::Response StoreStandinServer::lookup(const Request &request) const
{
    const QString id = request.queryValue(QStringLiteral("id"));
    const QString bundleId = request.queryValue(QStringLiteral("bundleId"));
    const QString country = request.queryValue(QStringLiteral("country")).toLower();
    const Json apps = readFixture(QStringLiteral("itunes/apps.json"));
    Json results = Json::array();
    if (apps.is_array()) {
        for (const Json &app : apps) {
            // Either parameter is enough, and an empty one is ignored, so a request with neither
            // gets zero results with status 200. If both are given, the first listed entry
            // matching one of them wins.
            const bool match = (!id.isEmpty() && textOf(app.value("trackId", Json())) == id)
                || (!bundleId.isEmpty() && textOf(app.value("bundleId", Json())) == bundleId);
            if (match && listedIn(app, country)) {
                results.push_back(catalogueEntry(app));
                break;
            }
        }
    }
    Json body{{"resultCount", results.size()}, {"results", results}};
    return Response{200, "text/javascript; charset=utf-8", QByteArray::fromStdString(body.dump())};
}

StoreStandinServer::Response StoreStandinServer::hints(const Request &request) const
{
    const QByteArray storeFront = request.headers.value("x-apple-store-front");
    // Only the part before the first dash counts: "123-1,29" gives "123". Without the header the
    // id is empty and the key starts with "|".
    const QByteArray storefrontId = storeFront.split('-').value(0);
    // Unlike the search term, the prefix is neither trimmed nor lowered, so "Pho" and "pho" are
    // different keys.
    const QString prefix = request.queryValue(QStringLiteral("term"));
    const Json table = readFixture(QStringLiteral("hints/hints.json"));
    const std::string key = (QString::fromLatin1(storefrontId) + QLatin1Char('|') + prefix).toStdString();
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n<dict>\n  <key>title</key><string>Suggestions</string>\n  <key>hints</key>\n";
    // An empty list is treated like an unknown prefix, so both give the self-closing array below.
    if (table.is_object() && table.contains(key) && !table[key].empty()) {
        body += "  <array>\n";
        for (const Json &term : table[key]) {
            body += "    <dict>\n      <key>term</key><string>" + escapeXml(textOf(term)) + "</string>\n"
                    "      <key>priority</key><integer>0</integer>\n    </dict>\n";
        }
        body += "  </array>\n";
    } else {
        body += "  <array/>\n";
    }
    body += "</dict>\n</plist>\n";
    return Response{200, "text/xml; charset=utf-8", body};
}

void StoreStandinServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The map is keyed by the socket's address, so the entry must go before the object
            // does; a new socket at the same address would otherwise inherit old bytes.
            // deleteLater is used because this runs inside the socket's own signal.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void StoreStandinServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may hold several requests or just part of one. The loop answers each complete
    // request in order and returns when the head or body is unfinished, leaving the rest in the
    // buffer.
    while (true) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer.size() > 64 * 1024) {
                // Aborting a connected socket emits disconnected, which removes the map entry that
                // buffer refers to. Nothing may touch buffer after this call, here or at the body
                // limit below.
                socket->abort();
            }
            return;
        }
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            // Names are lowered so that lookups such as "x-apple-store-front" work however the
            // client spells them. A repeated header keeps its last value.
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.insert(name, value);
            if (name == "content-length") {
                contentLength = value.toLongLong();
            }
        }
        // A negative length would pass the size check below and spoil the cut of the body. Up to
        // and including 1 MiB is accepted; a length that isn't a number reads as 0, meaning no
        // body.
        if (contentLength < 0 || contentLength > 1024 * 1024) {
            socket->abort();
            return;
        }
        // Nothing has been removed yet, so the next readyRead parses the same head again. With the
        // head ending at byte 100 and a length of 20, 124 bytes are needed, 4 of them for the
        // blank line.
        if (buffer.size() < headEnd + 4 + contentLength) {
            return;
        }
        request.body = buffer.mid(headEnd + 4, contentLength);
        buffer.remove(0, headEnd + 4 + contentLength);

        const qsizetype questionMark = target.indexOf('?');
        // The target is cut at "?" before decoding, so an encoded "%3F" stays part of the path.
        request.path = QUrl::fromPercentEncoding(questionMark < 0 ? target : target.left(questionMark));
        if (questionMark >= 0) {
            for (const QByteArray &pair : target.mid(questionMark + 1).split('&')) {
                if (pair.isEmpty()) {
                    continue;
                }
                // Pairs are also split before decoding, which keeps "%26" and "%3D" inside a
                // value. Only the first "=" divides: "a=b=c" gives "b=c", and a bare "a" gives an
                // empty value.
                const qsizetype eq = pair.indexOf('=');
                const QByteArray name = eq < 0 ? pair : pair.left(eq);
                const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
                // Query values arrive fully percent-encoded; a "+" is a plus sign.
                request.query.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
            }
        }
        Response response;
        if (request.path.startsWith(QLatin1String(kArtworkPath))) {
            // The pictures a CDN would serve: not counted among the store's requests.
            response = Response{200, "image/png", artworkFor(request.path)};
        } else {
            ++m_requestCount;
            m_requests.append(request);
            auto route = m_routes.constFind(request.path);
            // Checked before the missing-route case, so an unknown path also gets the failure
            // status while one is set.
            if (m_failureStatus > 0) {
                response = Response{m_failureStatus, "application/json", "{}"};
            } else if (route == m_routes.constEnd()) {
                response = Response{404, "text/plain", "Not Found"};
            } else {
                response = (*route)(request);
            }
            const QByteArray artwork = baseUrl().toString().toUtf8() + kArtworkPath;
            // Must happen before the head is built, because the new addresses differ in length and
            // Content-Length counts the final bytes. On a kept-alive connection the client finds
            // the end of the body by that count.
            for (const char *host : kFixturePictureHosts) response.body.replace(host, artwork);
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: keep-alive\r\n\r\n";
        socket->write(head + response.body);
    }
}
