/*
 * Answers the Play search page, its batch requests and the details page from JSON files in the
 * fixture folder's "play" directory. `installRoutes` binds three paths to their handlers, which
 * read the fixtures anew for each request, so no state is kept between requests. The search page
 * and the batch handler share `searchIds` and are linked by a token: the first page puts country,
 * term and offset into it, and the batch handler decodes it, builds the same list again and goes
 * on from that offset.
 */
#include "play_standin_routes.h"

#include "fixture_search.h"

#include "support/play_fixtures.h"
#include "utils/outside_json.h"

#include <QFile>
#include <QUrl>

using namespace testkit::play;

namespace play_standin {

namespace {

// A file that is missing, is not valid JSON or holds something other than an object gives an empty
// object, so callers can search the result without checking it first.
Json readFixture(const QString &fixturesDir, const QString &name)
{
    QFile file(fixturesDir + QStringLiteral("/play/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return Json::object();
    }
    const QByteArray bytes = file.readAll();
    // The last argument turns parse exceptions off; bad text gives a discarded value, which is not
    // an object.
    Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return parsed.is_object() ? parsed : Json::object();
}

QString text(const Json &object, const char *key)
{
    // A missing field and one of another type both read as an empty string.
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool listedIn(const Json &app, const QString &country)
{
    // `country` must already be in lower case; the codes in the fixture may be in either case. An
    // application without a "countries" array is listed everywhere, one with an empty array
    // nowhere.
    const auto countries = app.find("countries");
    if (countries == app.end() || !countries->is_array()) {
        return true;
    }
    for (const Json &code : *countries) {
        if (code.is_string() && QString::fromStdString(code.get<std::string>()).toLower() == country) {
            return true;
        }
    }
    return false;
}

App appOf(const Json &apps, const QString &id)
{
    // An id the catalogue lacks still gives an application, with the id set and the other texts
    // empty.
    const auto it = apps.find(id.toStdString());
    const Json app = it != apps.end() && it->is_object() ? *it : Json::object();
    return App{id, text(app, "title"), text(app, "developer"), text(app, "iconUrl")};
}

// The packages a search finds (only those the country lists): the fixtures' list for a search
// they name, in its order (the rank pages rely on it); otherwise every package whose title,
// developer or package name has the words of the search, in catalogue order.
QStringList searchIds(const QString &fixturesDir, const QString &country, const QString &term)
{
    const Json searches = readFixture(fixturesDir, QStringLiteral("search.json"));
    const Json apps = readFixture(fixturesDir, QStringLiteral("apps.json"));
    QStringList ids;
    // The key is country and term joined by a bar, such as "us|notes". Both come in lower case
    // from the search page, so a key written with capitals would not be found by it.
    const auto found = searches.find((country + u'|' + term).toStdString());
    // A named search with an empty array is an answer in itself and finds nothing; only a missing
    // or malformed entry falls back to matching words.
    if (found == searches.end() || !found->is_array()) {
        for (const auto &[id, app] : apps.items()) {
            const QString package = QString::fromStdString(id);
            if (app.is_object() && listedIn(app, country)
                && standin_stores::searchFinds(term, {text(app, "title"), text(app, "developer"), package})) {
                ids.append(package);
            }
        }
        return ids;
    }
    for (const Json &id : *found) {
        if (!id.is_string()) {
            continue;
        }
        const auto app = apps.find(id.get<std::string>());
        // An id that is named here but absent from the catalogue is kept, as there is no country
        // list to rule it out.
        if (app == apps.end() || listedIn(*app, country)) {
            ids.append(QString::fromStdString(id.get<std::string>()));
        }
    }
    return ids;
}

StoreStandinServer::Response html(const QString &page)
{
    return StoreStandinServer::Response{200, "text/html; charset=utf-8", page.toUtf8()};
}

StoreStandinServer::Response batchText(const QString &rpc, const std::optional<Json> &payload)
{
    return StoreStandinServer::Response{200, "application/json; charset=utf-8", batchAnswer(rpc, payload).toUtf8()};
}

// The request value of a batch request ("f.req"), decoded.
Json formRequest(const QByteArray &body)
{
    // The body is split before it is decoded, so an encoded "&" inside the JSON does not cut the
    // value short. The first "f.req" counts, and a body without one gives JSON null.
    for (const QByteArray &field : body.split('&')) {
        if (field.startsWith("f.req=")) {
            return parseOutsideJsonOrDiscarded<Json>(QByteArray::fromPercentEncoding(field.mid(6)).toStdString());
        }
    }
    return nullptr;
}

// The inner request of a batch request: the JSON text at [0][0][1], decoded.
Json innerRequest(const QByteArray &body)
{
    const Json outer = formRequest(body);
    const Json *inner = PlayStoreService::path(outer, {0, 0, 1});
    // The request is JSON inside JSON: the outer arrays carry the inner request as a string, which
    // needs a parse of its own.
    if (inner == nullptr || !inner->is_string()) {
        return nullptr;
    }
    return parseOutsideJsonOrDiscarded<Json>(inner->get<std::string>());
}

// The token of the page that starts at `offset`: country, term and offset.
QString tokenFor(const QString &country, const QString &term, int offset)
{
    // The URL-safe alphabet without padding lets the token stand in a URL or form unescaped. An
    // offset of 40 in a search for "notes" in "us" encodes "us|notes|40".
    const QByteArray plain = (country + u'|' + term + u'|' + QString::number(offset)).toUtf8();
    return QString::fromLatin1(plain.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

struct PagePosition {
    QString country;
    QString term;
    int offset = 0;
};

std::optional<PagePosition> positionOf(const QString &token)
{
    const auto decoded = QByteArray::fromBase64Encoding(token.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!decoded) {
        return std::nullopt;
    }
    // The reverse of `tokenFor`: exactly three parts must come out, in the order country, term,
    // offset.
    const QStringList parts = QString::fromUtf8(*decoded).split(u'|');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    bool ok = false;
    const int offset = parts.at(2).toInt(&ok);
    // The offset becomes a list index in `batch`, so a negative one must be stopped here.
    if (!ok || offset < 0) {
        return std::nullopt;
    }
    return PagePosition{parts.at(0), parts.at(1), offset};
}

} // namespace

void installRoutes(StoreStandinServer &server, const QString &fixturesDir)
{
    // The folder is captured by value because the routes are called after this function has
    // returned and its argument may be gone.
    server.addRoute(QStringLiteral("/store/search"),
                    [fixturesDir](const StoreStandinServer::Request &r) { return searchPage(fixturesDir, r); });
    server.addRoute(QStringLiteral("/_/PlayStoreUi/data/batchexecute"),
                    [fixturesDir](const StoreStandinServer::Request &r) { return batch(fixturesDir, r); });
    server.addRoute(QStringLiteral("/store/apps/details"),
                    [fixturesDir](const StoreStandinServer::Request &r) { return details(fixturesDir, r); });
}

StoreStandinServer::Response searchPage(const QString &fixturesDir, const StoreStandinServer::Request &request)
{
    // Country and term are normalised before the search, and the token carries them in that form,
    // so later pages look up the same key.
    const QString country = request.queryValue(QStringLiteral("gl")).toLower();
    const QString term = request.queryValue(QStringLiteral("q")).trimmed().toLower();
    const QStringList ids = searchIds(fixturesDir, country, term);
    const Json apps = readFixture(fixturesDir, QStringLiteral("apps.json"));
    std::vector<App> first;
    for (qsizetype i = 0; i < ids.size() && i < kPageSize; ++i) {
        first.push_back(appOf(apps, ids.at(i)));
    }
    std::optional<QString> token;
    // Exactly `kPageSize` results fill the page and give no token; one more result gives a token
    // that starts at `kPageSize`.
    if (ids.size() > kPageSize) {
        token = tokenFor(country, term, kPageSize);
    }
    // The qualified name is needed because the plain one finds this handler first.
    return html(testkit::play::searchPage(first, token));
}

StoreStandinServer::Response batch(const QString &fixturesDir, const StoreStandinServer::Request &request)
{
    const QString rpc = request.queryValue(QStringLiteral("rpcids"));
    const QString country = request.queryValue(QStringLiteral("gl")).toLower();
    const Json inner = innerRequest(request.body);
    // "rpcids" picks the call, and each call keeps its arguments at its own place in the inner
    // request.
    if (rpc == u"IJ4APc") {
        const Json *term = PlayStoreService::path(inner, {0, 1, 0});
        if (term == nullptr || !term->is_string()) {
            return StoreStandinServer::Response{400, "text/plain", "bad suggestion request"};
        }
        const Json suggestions = readFixture(fixturesDir, QStringLiteral("suggest.json"));
        // The term goes into the key as sent, without trimming or lower-casing, so the fixture's
        // key must match it letter for letter after the bar.
        const auto found = suggestions.find((country + u'|' + QString::fromStdString(term->get<std::string>())).toStdString());
        // No entry for the term is answered without a payload; an entry with an empty array gives
        // a payload with an empty list.
        if (found == suggestions.end() || !found->is_array()) {
            return batchText(rpc, std::nullopt);
        }
        QStringList list;
        for (const Json &item : *found) {
            if (item.is_string()) {
                list.append(QString::fromStdString(item.get<std::string>()));
            }
        }
        return batchText(rpc, suggestPayload(list));
    }
    if (rpc == u"qnKhOb") {
        const Json *token = PlayStoreService::path(inner, {0, 3});
        const auto position = token != nullptr && token->is_string()
                                  ? positionOf(QString::fromStdString(token->get<std::string>()))
                                  : std::nullopt;
        // A token that is missing or cannot be read still gets status 200, just without a payload.
        if (!position) {
            return batchText(rpc, std::nullopt);
        }
        const QStringList ids = searchIds(fixturesDir, position->country, position->term);
        const Json apps = readFixture(fixturesDir, QStringLiteral("apps.json"));
        std::vector<Json> hits;
        // If pages held 20 and 45 packages were found, offset 20 would give places 20 to 39 and a
        // token for 40; offset 40 would give the last five and no token. An offset past the end
        // gives no hits.
        for (qsizetype i = position->offset; i < ids.size() && i < position->offset + kPageSize; ++i) {
            hits.push_back(nextPageHit(appOf(apps, ids.at(i))));
        }
        std::optional<QString> next;
        if (ids.size() > position->offset + kPageSize) {
            next = tokenFor(position->country, position->term, position->offset + kPageSize);
        }
        return batchText(rpc, nextPagePayload(hits, next));
    }
    return StoreStandinServer::Response{400, "text/plain", "unknown rpc"};
}

StoreStandinServer::Response details(const QString &fixturesDir, const StoreStandinServer::Request &request)
{
    const QString id = request.queryValue(QStringLiteral("id"));
    const QString country = request.queryValue(QStringLiteral("gl")).toLower();
    const Json apps = readFixture(fixturesDir, QStringLiteral("apps.json"));
    const auto found = apps.find(id.toStdString());
    // The order matters: `found` may be read only once it is known not to be the end. An
    // application not listed in the country gets the same 404 as an unknown one.
    if (id.isEmpty() || found == apps.end() || !found->is_object() || !listedIn(*found, country)) {
        return StoreStandinServer::Response{404, "text/html", "<html>Not Found</html>"};
    }
    const Json &app = *found;
    Details fields;
    fields.title = text(app, "title");
    fields.developer = text(app, "developer");
    fields.iconUrl = text(app, "iconUrl");
    fields.summary = text(app, "summary");
    fields.description = text(app, "description");
    fields.version = text(app, "version");
    fields.installs = text(app, "installs");
    fields.genre = text(app, "genre");
    fields.released = text(app, "released");
    fields.contentRating = text(app, "contentRating");
    // A number that is absent or written as a string stays unset, so the page can tell "unknown"
    // from a real 0, such as the price of a free application.
    const auto number = [&](const char *key) -> std::optional<double> {
        const auto it = app.find(key);
        return it != app.end() && it->is_number() ? std::optional(it->get<double>()) : std::nullopt;
    };
    fields.rating = number("rating");
    // The fixture number is read as a double and cut to a whole number, so 12.9 becomes 12.
    fields.ratingCount = number("ratingCount") ? std::optional<qint64>(qint64(*number("ratingCount"))) : std::nullopt;
    fields.updatedSeconds = number("updated") ? std::optional<qint64>(qint64(*number("updated"))) : std::nullopt;
    fields.priceMicros = number("priceMicros") ? std::optional<qint64>(qint64(*number("priceMicros"))) : std::nullopt;
    return html(detailsPage(fields));
}

} // namespace play_standin
