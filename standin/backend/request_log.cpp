// The request log: the latest requests answered, with short views of long bodies.
#include "backend/standin_backend.h"

#include "backend/json_fields.h"
#include "utils/json.h"
#include "utils/outside_json.h"

namespace standin {

namespace {

// A body as the request log keeps it: whole when short; otherwise, for JSON, the same structure
// with long texts cut, lists cut to their first items and deep levels left empty (still valid
// JSON, keys in their order); anything else cut at the byte limit.
Json shortJson(const Json &value, int depth)
{
    constexpr std::size_t kItems = 8;
    constexpr std::size_t kChars = 64;
    if (value.is_string()) {
        const std::string &text = value.get_ref<const std::string &>();
        return text.size() <= kChars ? value : Json(q(text).left(int(kChars)).toStdString() + "\u2026");
    }
    if (!value.is_structured()) {
        return value;
    }
    Json cut = value.is_array() ? Json::array() : Json::object();
    if (depth >= 3) {
        return cut;
    }
    std::size_t n = 0;
    for (auto it = value.begin(); it != value.end() && n < kItems * (value.is_array() ? 1 : 8); ++it, ++n) {
        if (value.is_array()) {
            cut.push_back(shortJson(*it, depth + 1));
        } else {
            cut[it.key()] = shortJson(*it, depth + 1);
        }
    }
    return cut;
}

QByteArray shortView(const QByteArray &body)
{
    if (body.size() <= StandinBackend::kLoggedBodyBytes) {
        return body;
    }
    const Json parsed = parseOutsideJsonOrDiscarded<Json>(std::string_view(body.constData(), std::size_t(body.size())));
    const QByteArray view = parsed.is_discarded() ? body : QByteArray::fromStdString(shortJson(parsed, 0).dump());
    return view.left(StandinBackend::kLoggedBodyLimit);
}

} // namespace

void StandinBackend::log(const HttpRequest &request, const HttpReply &reply)
{
    if (reply.status == 401 || reply.status == 403) {
        return; // refused: not signed in, or not allowed
    }
    if (m_log.size() >= kLoggedRequests) {
        m_log.removeFirst();
    }
    m_log.append(LoggedRequest{request.method, request.rawPath, shortView(request.body), reply.status});
}

} // namespace standin
