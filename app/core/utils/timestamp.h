#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>

// A point in time with microsecond precision and a UTC flag. A UTC time is broken down and
// written in UTC ("...Z"); a local time is broken down in the machine's time zone and written
// without a zone. Comparisons compare instants, whatever the flag.
//
// Text form (write): YYYY-MM-DDTHH:MM:SS.mmm[uuu][Z] - milliseconds always, microseconds only
// when not zero, "Z" only for UTC; years outside 0..9999 take a sign (six digits beyond 9999).
// Text form (read): a lenient ISO 8601 reader - see parse().
class Timestamp {
public:
    // The broken-down form in the time's own zone.
    struct Parts {
        int year = 1970;
        int month = 1;  // 1..12
        int day = 1;    // 1..31
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millisecond = 0;
        int microsecond = 0;
        int weekday = 4; // 1 = Monday .. 7 = Sunday
    };

    // The largest distance from the epoch a time may have: 100,000,000 days.
    static constexpr std::int64_t kMaxMicros = 8'640'000'000'000'000'000LL;

    // The epoch, in UTC.
    constexpr Timestamp() = default;

    static Timestamp fromMicrosSinceEpoch(std::int64_t micros, bool isUtc = false);
    static Timestamp fromMillisSinceEpoch(std::int64_t millis, bool isUtc = false);
    // Wall-clock now from the application's time source, as a local time.
    static Timestamp now();
    // A time from its broken-down fields in UTC or local time. Fields out of their range carry
    // over (month 13 is January of the next year). None when the result lies out of range.
    static std::optional<Timestamp> fromParts(int year, int month, int day, int hour = 0,
                                              int minute = 0, int second = 0, int millisecond = 0,
                                              int microsecond = 0, bool isUtc = false);
    // Milliseconds precision; a UTC QDateTime gives a UTC time, anything else a local time.
    static Timestamp fromQDateTime(const QDateTime &dateTime);

    // Reads the ISO 8601 text form:
    //   date: [+-]YYYY[YY] "-"? MM "-"? DD (the dashes may be left out)
    //   then optionally "T" or " ", HH, then optionally [":"]MM, then optionally [":"]SS,
    //   then optionally "." or "," and one or more digits (the first six count),
    //   then optionally a zone: [" "]("Z"|"z") or [" "](+|-)HH[[":"]MM].
    // With a zone the result is UTC (the offset applied); without one it is local. Fields out
    // of range carry over as in fromParts. None when the text doesn't match.
    static std::optional<Timestamp> parse(QStringView text);

    // The text form described above.
    QString toIso8601() const;

    std::int64_t microsSinceEpoch() const { return m_micros; }
    std::int64_t millisSinceEpoch() const; // rounded toward negative infinity
    bool isUtc() const { return m_utc; }

    Timestamp toUtc() const { return Timestamp(m_micros, true); }
    Timestamp toLocal() const { return Timestamp(m_micros, false); }
    Parts parts() const;
    QDateTime toQDateTime() const; // milliseconds precision, in UTC or local time

    Timestamp plus(std::chrono::microseconds duration) const
    {
        return Timestamp(m_micros + duration.count(), m_utc);
    }
    Timestamp minus(std::chrono::microseconds duration) const
    {
        return Timestamp(m_micros - duration.count(), m_utc);
    }
    // The duration from `earlier` to this time.
    std::chrono::microseconds since(const Timestamp &earlier) const
    {
        return std::chrono::microseconds(m_micros - earlier.m_micros);
    }

    bool isBefore(const Timestamp &other) const { return m_micros < other.m_micros; }
    bool isAfter(const Timestamp &other) const { return m_micros > other.m_micros; }
    bool isAtSameMomentAs(const Timestamp &other) const { return m_micros == other.m_micros; }

    friend bool operator==(const Timestamp &a, const Timestamp &b) { return a.m_micros == b.m_micros; }
    friend std::strong_ordering operator<=>(const Timestamp &a, const Timestamp &b)
    {
        return a.m_micros <=> b.m_micros;
    }

    // Seconds east of UTC of the machine's zone at the given instant.
    static int localOffsetSeconds(std::int64_t micros);

private:
    constexpr Timestamp(std::int64_t micros, bool utc) : m_micros(micros), m_utc(utc) {}

    std::int64_t m_micros = 0;
    bool m_utc = true;
};
