#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// Every map that comes from or goes to the wire, the records or a channel is an ordered JSON
// value: it keeps key order and tells 3 from 3.0.
using Json = nlohmann::ordered_json;

// QString <-> JSON string helpers (JSON strings are UTF-8).
inline Json toJson(const QString &text) { return Json(text.toStdString()); }
inline QString toQString(const std::string &text) { return QString::fromStdString(text); }
inline QString jsonString(const Json &value) { return QString::fromStdString(value.get<std::string>()); }
