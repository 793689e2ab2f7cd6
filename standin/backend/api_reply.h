#pragma once

#include "backend/standin_http.h"
#include "utils/json.h"

#include <QString>

#include <vector>

namespace standin {

// An error answer: the status and the JSON "message".
struct ApiError {
    int status;
    QString message;
};

[[noreturn]] inline void fail(int status, const QString &message) { throw ApiError{status, message}; }

inline HttpReply json(int status, const Json &value) { return {status, QByteArray::fromStdString(value.dump())}; }
inline HttpReply noContent() { return {204, {}}; }

// A list answer written straight from the held rows (no copy of the list first).
inline HttpReply jsonList(int status, const std::vector<Json> &rows)
{
    std::string text = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += rows[i].dump();
    }
    text += ']';
    return {status, QByteArray::fromStdString(text)};
}

} // namespace standin
