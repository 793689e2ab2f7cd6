#pragma once

#include "data/record_parse_exception.h"
#include "utils/json.h"
#include "utils/timestamp.h"

#include <QStringList>

#include <cstdint>
#include <optional>

// Reads the values of one record map with the checks the records share. Every failure throws
// RecordParseException naming the record and the key. "Missing" below means missing or null.
class JsonMapReader {
public:
    // The value must be a JSON object.
    JsonMapReader(const Json &map, const char *record);

    const Json &map() const { return m_map; }
    // The value under `key`, or nullptr when the key is missing or null.
    const Json *find(const char *key) const;
    bool has(const char *key) const { return find(key) != nullptr; }

    // Text: must be text when present.
    QString requireText(const char *key) const;
    QString textOr(const char *key, const QString &fallback = QString()) const;
    std::optional<QString> optionalText(const char *key) const;
    // Any kind, in its text form (see textForm); "null" when missing.
    QString textFormOf(const char *key) const;

    // Integers: a JSON integer; a fractional number, a text or anything else fails.
    std::int64_t requireInt(const char *key) const;
    int intOr(const char *key, int fallback) const;
    std::optional<std::int64_t> optionalInt64(const char *key) const;

    // Any number, made an integer by dropping the fraction; anything else fails.
    int truncatedIntOr(const char *key, int fallback) const;

    // Flags: a JSON boolean.
    bool flagOr(const char *key, bool fallback) const;

    // Times: text in the time text form.
    Timestamp requireTime(const char *key) const;
    std::optional<Timestamp> optionalTime(const char *key) const;
    Timestamp timeOr(const char *key, const Timestamp &fallback) const;

    // A list whose elements must be texts; missing gives an empty list.
    QStringList textListOr(const char *key) const;
    QStringList requireTextList(const char *key) const;

    // A map: must be an object when present.
    const Json &requireMap(const char *key) const;

    [[noreturn]] void fail(const char *key, const QString &problem) const;

    // Lenient reads of a value that may be anything (an outside service's answer, a kept map):
    // they never throw. The text under `key`; none when `map` is not a map or the value is
    // missing or not text.
    static std::optional<QString> textIn(const Json &map, const char *key);
    // As textIn, the empty text for none.
    static QString textInOrEmpty(const Json &map, const char *key);
    // The text form (see textForm) of the value under `key`; none when `map` is not a map or the
    // value is missing or null.
    static std::optional<QString> textFormIn(const Json &map, const char *key);
    // As textFormIn, the empty text for none.
    static QString textFormInOrEmpty(const Json &map, const char *key);
    // The flag under `key`; false when `map` is not a map or the value is missing or not a flag.
    static bool flagIn(const Json &map, const char *key);

    // Shared conversions.
    static QString kindName(const Json &value);
    // The text form of any value: a text as it is, numbers in decimal (reals keep a ".0"),
    // true/false, null as "null", lists and maps as JSON text.
    static QString textForm(const Json &value);
    // An integer literal: optional sign, then decimal digits or 0x and hex digits, white space
    // around it ignored. None when the text isn't one (or is out of the 64-bit range).
    static std::optional<std::int64_t> parseIntLiteral(const QString &text);
    // A number's integer part (toward zero), clamped to the 64-bit range; none for a non-number.
    static std::optional<std::int64_t> truncateNumber(const Json &value);

private:
    QString requireTextValue(const char *key, const Json &value) const;
    Timestamp timeValue(const char *key, const Json &value) const;
    QStringList textList(const char *key, const Json &value) const;

    const Json &m_map;
    const char *m_record;
};
