#pragma once

// Google Play answers built by index path: the page blocks and batch answers that the parsers
// read, with every value placed at the path the parser reads it from and null elsewhere.

#include "services/stores/play_store/play_store_service.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

namespace testkit::play {

using Path = std::initializer_list<PlayPathStep>;

// Sets the value at an index path, creating lists (padded with null) and maps on the way. A
// negative index counts from the end of an existing list.
void setPath(Json &root, std::span<const PlayPathStep> path, Json value);
inline void setPath(Json &root, Path path, Json value)
{
    setPath(root, std::span<const PlayPathStep>(path.begin(), path.size()), std::move(value));
}

struct App {
    QString appId;
    QString title;
    QString developer;
    QString iconUrl;
};

// ---- First search page (block "ds:4") --------------------------------------------------------

// One hit of the first page's hit list.
Json searchHit(const App &app);
// One section: its hit list at [22][0] and the next-page token at [22][1][3][1].
Json searchSection(const std::vector<Json> &hits, std::optional<QString> token = std::nullopt);
// The featured app placed at [23] of the first section.
Json featuredApp(const App &app);
// The data of "ds:4": the sections at [0][1]; the featured app goes into the first section.
Json searchData(std::vector<Json> sections, std::optional<Json> featured = std::nullopt);
// A whole first search page with one section of the given apps.
QString searchPage(const std::vector<App> &apps, std::optional<QString> token = std::nullopt);

// ---- Next search pages (batch answer of "qnKhOb") --------------------------------------------

Json nextPageHit(const App &app);
Json nextPagePayload(const std::vector<Json> &hits, std::optional<QString> token = std::nullopt);

// ---- Suggestions (batch answer of "IJ4APc") --------------------------------------------------

Json suggestPayload(const QStringList &suggestions);

// ---- Detail page (block "ds:5", data at [1][2]) -------------------------------------------------

struct Details {
    QString title = QStringLiteral("Example App");
    QString developer = QStringLiteral("Example Developer");
    QString iconUrl = QStringLiteral("https://play-lh.example/icon.png");
    std::optional<double> rating = 4.5;
    std::optional<qint64> ratingCount = 1234;
    QString installs = QStringLiteral("100,000+");
    QString genre = QStringLiteral("Productivity");
    QString summary = QStringLiteral("Short summary");
    QString description = QStringLiteral("Line one<br>Line &amp; two");
    QString version = QStringLiteral("2.3.1");
    std::optional<qint64> updatedSeconds = 1700000000;
    QString released = QStringLiteral("Mar 5, 2021");
    QString contentRating = QStringLiteral("Everyone");
    std::optional<qint64> priceMicros; // none: no price value
};
// The list D that the detail page carries at ds:5 [1][2].
Json detailsData(const Details &details);
// The ds:5 block's data around D.
Json detailsBlockData(Json d);
QString detailsPage(const Details &details);

// ---- Wrapping -----------------------------------------------------------------------------------

// <script nonce="n">AF_initDataCallback({key: '<key>', hash: '1', data:<json>, sideChannel: {}});</script>
QString scriptBlock(const QString &key, const Json &data);
// A minimal HTML page around the given blocks.
QString page(const QStringList &blocks);
// ")]}'\n" and the envelope [["wrb.fr", rpcId, <payload as JSON text>, null, null, null, "generic"]];
// without a payload the envelope's [0][2] is null.
QString batchAnswer(const QString &rpcId, const std::optional<Json> &payload);

// A page of about `targetBytes` (UTF-8) shaped like a real search page: a dozen data blocks with
// bulky nested lists, scripts and styles around them, and "ds:4" holding `hitCount` hits
// (com.example.app0, com.example.app1, ...) and a next-page token.
QString largeSearchPage(int hitCount, qsizetype targetBytes);

// A page (UTF-8) with one block made of "AF_initDataCallback({", `unit` repeated to about `bytes`,
// `rest` and "</script>": inputs that make a careless block scan go over the same text again and
// again.
QByteArray repeatedBlockPage(const QByteArray &unit, qsizetype bytes, const QByteArray &rest);

} // namespace testkit::play
