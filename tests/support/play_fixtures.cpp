/*
 * Builds the answers of Google Play that the parsers read: search and details pages, follow-up
 * result lists, suggestions and batch replies. `setPath` places each value at a fixed position in
 * nested JSON lists, growing them as needed. The data then goes through `scriptBlock` and `page`
 * to become HTML, or through `batchAnswer` to become an RPC reply. The last functions make big or
 * repetitive pages that load the block scan with misleading text.
 */
#include "support/play_fixtures.h"

#include <stdexcept>
#include <string>

namespace testkit::play {

namespace {

std::string s(const QString &text) { return text.toStdString(); }

// Goes one step down from `node` and returns the slot found there, creating it if needed. `value`
// is moved from only on the last step. A node of the wrong kind is replaced by an empty object or
// list, so its earlier content is lost.
Json *child(Json &node, const PlayPathStep &step, bool last, Json &&value)
{
    if (step.isKey) {
        if (!node.is_object()) {
            node = Json::object();
        }
        Json &slot = node[std::string(step.key)];
        if (last) {
            slot = std::move(value);
        }
        return &slot;
    }
    if (!node.is_array()) {
        node = Json::array();
    }
    long long index = step.index;
    // Negative indexes count from the end: -1 in a list of three gives 2. In an empty list -1
    // stays negative and throws, so a negative index cannot extend a list.
    if (index < 0) {
        index += static_cast<long long>(node.size());
        if (index < 0) {
            throw std::out_of_range("negative index before the start of the list");
        }
    }
    // Gaps are filled with null: index 3 in an empty list adds four nulls, and the last one
    // becomes the slot.
    while (static_cast<long long>(node.size()) <= index) {
        node.push_back(nullptr);
    }
    Json &slot = node[static_cast<std::size_t>(index)];
    if (last) {
        slot = std::move(value);
    }
    return &slot;
}

} // namespace

void setPath(Json &root, std::span<const PlayPathStep> path, Json value)
{
    // An empty path names the root itself.
    if (path.empty()) {
        root = std::move(value);
        return;
    }
    Json *node = &root;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Passing `value` through std::move in each round is fine, since `child` takes a reference
        // and empties it only when the last step is reached.
        node = child(*node, path[i], i + 1 == path.size(), std::move(value));
    }
}

Json searchHit(const App &app)
{
    Json hit;
    // After this call and the next the hit reads [[[id], null, null, title]]; the later calls fill
    // or extend the same inner list.
    setPath(hit, {0, 0, 0}, s(app.appId));
    setPath(hit, {0, 3}, s(app.title));
    setPath(hit, {0, 14}, s(app.developer));
    setPath(hit, {0, 1, 3, 2}, s(app.iconUrl));
    return hit;
}

Json searchSection(const std::vector<Json> &hits, std::optional<QString> token)
{
    Json section;
    setPath(section, {22, 0}, Json(hits));
    // Without a token list 22 ends after the hits, so the path to the token does not exist at all.
    if (token) {
        setPath(section, {22, 1, 3, 1}, s(*token));
    }
    return section;
}

Json featuredApp(const App &app)
{
    Json featured;
    setPath(featured, {16, 3, 12, 0, 0}, s(app.appId));
    setPath(featured, {16, 2, 0, 0}, s(app.title));
    setPath(featured, {16, 2, 68, 0}, s(app.developer));
    setPath(featured, {16, 2, 95, 0, 3, 2}, s(app.iconUrl));
    return featured;
}

Json searchData(std::vector<Json> sections, std::optional<Json> featured)
{
    Json data;
    setPath(data, {0, 1}, Json::array());
    if (featured) {
        // The featured app sits at index 23 of the first section, beside the hits at 22, so there
        // has to be a first section. The null added here turns into a list when the path is set.
        if (sections.empty()) {
            sections.emplace_back(nullptr);
        }
        setPath(sections.front(), {23}, std::move(*featured));
    }
    setPath(data, {0, 1}, Json(sections));
    return data;
}

QString searchPage(const std::vector<App> &apps, std::optional<QString> token)
{
    std::vector<Json> hits;
    for (const App &app : apps) {
        hits.push_back(searchHit(app));
    }
    return page({scriptBlock(QStringLiteral("ds:4"), searchData({searchSection(hits, std::move(token))}))});
}

Json nextPageHit(const App &app)
{
    // Follow-up results keep the same four fields at other positions than `searchHit`, so the two
    // builders are not interchangeable.
    Json hit;
    setPath(hit, {12, 0}, s(app.appId));
    setPath(hit, {2}, s(app.title));
    setPath(hit, {4, 0, 0, 0}, s(app.developer));
    setPath(hit, {1, 1, 0, 3, 2}, s(app.iconUrl));
    return hit;
}

Json nextPagePayload(const std::vector<Json> &hits, std::optional<QString> token)
{
    Json payload;
    setPath(payload, {0, 0, 0}, Json(hits));
    if (token) {
        // The token lies in the same inner list as the hits, seven places further on.
        setPath(payload, {0, 0, 7, 1}, s(*token));
    }
    return payload;
}

Json suggestPayload(const QStringList &suggestions)
{
    Json list = Json::array();
    for (const QString &text : suggestions) {
        list.push_back(Json::array({s(text), nullptr, Json::array({512})}));
    }
    Json payload;
    setPath(payload, {0, 0}, std::move(list));
    return payload;
}

Json detailsData(const Details &details)
{
    Json d;
    setPath(d, {0, 0}, s(details.title));
    setPath(d, {68, 0}, s(details.developer));
    setPath(d, {95, 0, 3, 2}, s(details.iconUrl));
    // Optional numbers that are unset leave null or a missing slot, while the text fields are
    // written even when empty. With only a rating count, entry 51 becomes [null, null, [null,
    // count]].
    if (details.rating) {
        setPath(d, {51, 0, 1}, *details.rating);
    }
    if (details.ratingCount) {
        setPath(d, {51, 2, 1}, *details.ratingCount);
    }
    setPath(d, {13, 0}, s(details.installs));
    setPath(d, {79, 0, 0, 0}, s(details.genre));
    setPath(d, {73, 0, 1}, s(details.summary));
    setPath(d, {12, 0, 0, 1}, s(details.description));
    setPath(d, {140, 0, 0, 0}, s(details.version));
    if (details.updatedSeconds) {
        setPath(d, {145, 0, 1, 0}, *details.updatedSeconds);
    }
    setPath(d, {10, 0}, s(details.released));
    setPath(d, {9, 0}, s(details.contentRating));
    if (details.priceMicros) {
        setPath(d, {57, 0, 0, 0, 0, 1, 0, 0}, *details.priceMicros);
    }
    return d;
}

Json detailsBlockData(Json d)
{
    Json data;
    setPath(data, {1, 2}, std::move(d));
    return data;
}

QString detailsPage(const Details &details)
{
    return page({scriptBlock(QStringLiteral("ds:5"), detailsBlockData(detailsData(details)))});
}

QString scriptBlock(const QString &key, const Json &data)
{
    // The JSON is pasted in without HTML escaping, so quotes and tags inside its strings reach the
    // reader as they are.
    return QStringLiteral("<script nonce=\"n\">AF_initDataCallback({key: '") + key +
           QStringLiteral("', hash: '1', data:") + QString::fromStdString(data.dump()) +
           QStringLiteral(", sideChannel: {}});</script>");
}

QString page(const QStringList &blocks)
{
    return QStringLiteral("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Google Play</title>") +
           blocks.join(QString()) + QStringLiteral("</head><body><div id=\"root\"></div></body></html>");
}

QString batchAnswer(const QString &rpcId, const std::optional<Json> &payload)
{
    // The payload is JSON text inside a JSON string, so a reader has to parse twice: the list [1]
    // travels as "[1]". Without a payload the place holds null.
    Json envelope = Json::array({Json::array({"wrb.fr", s(rpcId), payload ? Json(payload->dump()) : Json(nullptr),
                                              nullptr, nullptr, nullptr, "generic"}),
                                 Json::array({"di", 42}), Json::array({"af.httprm", 41, "-1", 7})});
    return QStringLiteral(")]}'\n") + QString::fromStdString(envelope.dump());
}

namespace {

// Nested lists and maps of about `bytes` of JSON text, the way real blocks nest their data.
Json bulk(int seed, qsizetype bytes)
{
    Json list = Json::array();
    // Starts at 2 for the brackets and adds one per item for the comma. The loop stops after the
    // item that reaches the limit, so the result can run over by part of an item.
    qsizetype size = 2;
    int i = 0;
    while (size < bytes) {
        // The strings hold quotes, closing tags and the block's own end marker, so a scan that
        // ignores string boundaries would cut the data short.
        Json item = Json::array(
            {seed * 1000 + i, Json::array({nullptr, "https://play-lh.example/img/" + std::to_string(seed) + "/" + std::to_string(i),
                                           Json::array({512, 512}), Json::array({nullptr, nullptr, true})}),
             Json::object({{"1", Json::array({"text with \"quotes\", commas and </tags>", 3.25})},
                           {"146", Json::array({nullptr, Json::array({1700000000 + i})})}}),
             "data: ds:9' sideChannel: {}});"});
        size += static_cast<qsizetype>(item.dump().size()) + 1;
        list.push_back(std::move(item));
        ++i;
    }
    return list;
}

QString filler(qsizetype bytes, int seed)
{
    // Script text that mentions the markers the block scan looks for, outside of any data block.
    const QString line = QStringLiteral(
        "var w%1=function(a,b){return a.key==='ds:%1'?\"data:\"+b:\"sideChannel\"};/* AF_initDataCallback */\n");
    QString text;
    text.reserve(bytes + 200);
    int n = 0;
    while (text.size() < bytes) {
        // Both places in the line get the same number: seed 3 gives 300000, then 300001. A size of
        // zero or less gives empty text.
        text += line.arg(seed * 100000 + n++);
    }
    return text;
}

} // namespace

QString largeSearchPage(int hitCount, qsizetype targetBytes)
{
    std::vector<Json> hits;
    for (int i = 0; i < hitCount; ++i) {
        Json hit = searchHit({QStringLiteral("com.example.app%1").arg(i), QStringLiteral("Example App %1").arg(i),
                              QStringLiteral("Developer %1").arg(i),
                              QStringLiteral("https://play-lh.example/icon/%1.png").arg(i)});
        // Real hits carry a few kilobytes of further data each.
        setPath(hit, {0, 40}, bulk(i, 3000));
        hits.push_back(std::move(hit));
    }
    Json featured = featuredApp({QStringLiteral("com.example.featured"), QStringLiteral("Featured"),
                                 QStringLiteral("Featured Developer"), QStringLiteral("https://play-lh.example/f.png")});
    const QString searchBlock = scriptBlock(
        QStringLiteral("ds:4"), searchData({searchSection(hits, QStringLiteral("CAEaTOKEN-1"))}, std::move(featured)));

    QStringList parts;
    // Slot 4 holds the search block and the other eleven hold bulk data plus filler script, so the
    // wanted block lies in the middle. These eleven alone come to over 550,000 bytes.
    for (int k = 0; k < 12; ++k) {
        if (k == 4) {
            parts.append(searchBlock);
            continue;
        }
        parts.append(scriptBlock(QStringLiteral("ds:%1").arg(k), bulk(k, 30000)));
        parts.append(QStringLiteral("<script nonce=\"n\">") + filler(20000, k) + QStringLiteral("</script>"));
    }
    qsizetype used = 0;
    for (const QString &part : parts) {
        used += part.toUtf8().size();
    }
    // The 200 leaves room for the markup added around the parts. If the blocks already exceed the
    // target, this is 0 and the page simply comes out larger than asked.
    const qsizetype rest = std::max<qsizetype>(0, targetBytes - used - 200);
    // The rest: a large style sheet and a large script before the blocks, as real pages have.
    QString style = QStringLiteral("<style>");
    while (style.size() < rest / 2) {
        // The current length serves as the class number; as the text keeps growing, no number
        // repeats.
        style += QStringLiteral(".c%1{display:flex;margin:0 auto;font:14px/20px Roboto,sans-serif}\n").arg(style.size());
    }
    style += QStringLiteral("</style>");
    // The script is put in front first and the style sheet after it, so the style sheet ends up
    // leading the page.
    parts.prepend(QStringLiteral("<script nonce=\"n\">") + filler(rest - style.size(), 99) + QStringLiteral("</script>"));
    parts.prepend(style);
    return page(parts);
}

QByteArray repeatedBlockPage(const QByteArray &unit, qsizetype bytes, const QByteArray &rest)
{
    QByteArray block = "<script nonce=\"n\">AF_initDataCallback({";
    // Whole copies only: a unit of 4 bytes and a size of 10 give two copies, and there is at least
    // one. `unit` must not be empty, as its size is the divisor.
    block += unit.repeated(std::max<qsizetype>(1, bytes / unit.size()));
    block += rest;
    block += "</script>";
    // The block goes in just before the head closes. Inserted text is not searched again, so a
    // "</head>" within `rest` stays as it is.
    return page({}).toUtf8().replace("</head>", block + "</head>");
}

} // namespace testkit::play
