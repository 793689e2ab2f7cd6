#pragma once

#include "backend/standin_http.h"
#include "utils/json.h"

#include <QString>

#include <memory>
#include <vector>

namespace standin {

// An error answer: the status and the JSON "message".
struct ApiError {
    int status;
    QString message;
};

[[noreturn]] inline void fail(int status, const QString &message) { throw ApiError{status, message}; }

inline HttpReply noContent() { return {204, {}}; }

// Writes JSON text straight into an answer's body (no text of its own to copy from).
class BodyWriter final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit BodyWriter(QByteArray &body) : m_body(body) {}
    void write_character(char c) override { m_body.append(c); }
    void write_characters(const char *s, std::size_t length) override { m_body.append(s, qsizetype(length)); }

private:
    QByteArray &m_body;
};

// Writes values as compact JSON, as Json::dump() writes them, at the end of a body.
class JsonBodyWriter {
public:
    explicit JsonBodyWriter(QByteArray &body) : m_writer(std::make_shared<BodyWriter>(body), ' ') {}
    void write(const Json &value) { m_writer.dump(value, false, false, 0); }

private:
    nlohmann::detail::serializer<Json> m_writer;
};

inline HttpReply json(int status, const Json &value)
{
    HttpReply reply{status, {}};
    JsonBodyWriter(reply.body).write(value);
    return reply;
}

// A list answer written straight from the held rows (no copy of the list first).
inline HttpReply jsonList(int status, const std::vector<Json> &rows)
{
    HttpReply reply{status, {}};
    QByteArray &body = reply.body;
    JsonBodyWriter writer(body);
    body.append('[');
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            body.append(',');
        }
        writer.write(rows[i]);
    }
    body.append(']');
    return reply;
}

} // namespace standin
