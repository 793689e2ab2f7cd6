/*
 * Converts between an instant, held as microseconds since the epoch, and its calendar fields and
 * ISO 8601 text. Fields take one path in: parse() and fromParts() give them to wallMicros(), which
 * carries overflow, and fromWall() turns the wall time into an instant and checks its range. The
 * way out is the reverse: parts() adds the local offset and splits the sum, and toIso8601() writes
 * the pieces. Local offsets come from Qt, while the calendar arithmetic is done here in whole
 * days.
 */
#include "utils/timestamp.h"

#include "utils/time_source.h"

#include <QTimeZone>

namespace {

constexpr std::int64_t kMicrosPerMilli = 1000;
constexpr std::int64_t kMicrosPerSecond = 1000 * kMicrosPerMilli;
constexpr std::int64_t kMicrosPerMinute = 60 * kMicrosPerSecond;
constexpr std::int64_t kMicrosPerHour = 60 * kMicrosPerMinute;
constexpr std::int64_t kMicrosPerDay = 24 * kMicrosPerHour;
// Past this many days from the epoch (plus slack for the time of day) no time can be in range.
constexpr std::int64_t kMaxDays = 100'000'002;

// Rounds toward negative infinity, where C++ division rounds toward zero. Times before 1970 need
// this: -1 microsecond lies in millisecond -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// For a positive `b` the result is in 0..b-1, even for negative `a`: floorMod(-1, 12) is 11.
std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    // Years are counted from March here, so a leap day is the last day of its year and shifts no
    // later month. January and February belong to the year before.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 gives the days before a month: 0 for March, 31
    // for April, 61 for May.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the era is 4 and doe is 135080, so the result is 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, with the same March-based years; the two must change together. Day
// 0 gives era 4, yoe 369 and doy 306, which is month 10 counted from March, so 1970-01-01.
void civilFromDays(std::int64_t z, std::int64_t &y, int &m, int &d)
{
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365; otherwise they would add up and push late
    // days of the era into the next year.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// Wall-clock microseconds of the broken-down fields read as UTC, with overflowing fields
// carried over; none when far out of range.
std::optional<std::int64_t> wallMicros(std::int64_t year, std::int64_t month, std::int64_t day,
                                       std::int64_t hour, std::int64_t minute, std::int64_t second,
                                       std::int64_t millisecond, std::int64_t microsecond)
{
    // Zero-based so that the carry is a plain division: month 13 becomes January of the next year,
    // month 0 December of the year before.
    std::int64_t m0 = month - 1;
    year += floorDiv(m0, 12);
    m0 = floorMod(m0, 12);
    if (year > 1'000'000'000 || year < -1'000'000'000) {
        return std::nullopt;
    }
    // The day is added to the first of the month, so it carries by itself: April 31 is May 1, and
    // day 0 is the last day of the month before.
    const std::int64_t days = daysFromCivil(year, m0 + 1, 1) + (day - 1);
    if (days > kMaxDays || days < -kMaxDays) {
        return std::nullopt;
    }
    // hour, minute, second and the fraction are small here (at most a few thousand days' worth).
    const __int128 total = __int128(days) * kMicrosPerDay + __int128(hour) * kMicrosPerHour
        + __int128(minute) * kMicrosPerMinute + __int128(second) * kMicrosPerSecond
        + __int128(millisecond) * kMicrosPerMilli + microsecond;
    // fromParts() lets through any int: 2^31 hours are about 7.7e18 microseconds, which on top of
    // 8.64e18 for the days passes the 64-bit limit of about 9.22e18. The sum therefore needs 128
    // bits until this check.
    if (total > __int128(INT64_MAX) || total < __int128(INT64_MIN)) {
        return std::nullopt;
    }
    return std::int64_t(total);
}

// The instant whose local wall clock shows `wall`.
std::int64_t localWallToInstant(std::int64_t wall)
{
    // The offset depends on the instant being sought, so it is looked up twice. Take a zone going
    // from +1 to +2 at 01:00 UTC: wall 01:30 first finds +2, which gives 23:30 UTC, where the
    // offset is +1, so the result is 00:30 UTC. A skipped wall time such as 02:30 gives 01:30 UTC,
    // shown as 03:30.
    const int first = Timestamp::localOffsetSeconds(wall);
    const std::int64_t guess = wall - first * kMicrosPerSecond;
    const int second = Timestamp::localOffsetSeconds(guess);
    return wall - second * kMicrosPerSecond;
}

std::optional<Timestamp> fromWall(std::optional<std::int64_t> wall, bool isUtc)
{
    if (!wall) {
        return std::nullopt;
    }
    const std::int64_t value = isUtc ? *wall : localWallToInstant(*wall);
    // Checked after the offset is applied, because the limit is on the instant and not on the wall
    // time.
    if (value > Timestamp::kMaxMicros || value < -Timestamp::kMaxMicros) {
        return std::nullopt;
    }
    return Timestamp::fromMicrosSinceEpoch(value, isUtc);
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// A cursor over the text for the hand-written reader.
struct Cursor {
    QStringView text;
    qsizetype pos = 0;

    bool atEnd() const { return pos >= text.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        // Past the end this is a null character, which is no digit and no separator, so callers
        // can look ahead without checking the length.
        return pos + ahead < text.size() ? text[pos + ahead] : QChar();
    }
    bool take(char c)
    {
        if (!atEnd() && text[pos] == QLatin1Char(c)) {
            ++pos;
            return true;
        }
        return false;
    }
    // Exactly two digits, or none consumed.
    std::optional<int> twoDigits()
    {
        if (isDigit(peek()) && isDigit(peek(1))) {
            const int v = (peek().unicode() - '0') * 10 + (peek(1).unicode() - '0');
            pos += 2;
            return v;
        }
        return std::nullopt;
    }
};

struct Fields {
    std::int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0, micros = 0;
    bool hasZone = false;
    int offsetMinutes = 0; // east of UTC
};

// Matches everything after the year digits; fills `f` and answers whether the whole rest matched.
bool matchRest(Cursor c, Fields &f)
{
    // The cursor is a copy, so a failed match doesn't move the caller's. `f` may be left partly
    // filled, which is why parse() uses fresh fields for each try.
    c.take('-');
    auto month = c.twoDigits();
    if (!month) {
        return false;
    }
    // Each dash is optional on its own, so 2024-0131 matches too.
    c.take('-');
    auto day = c.twoDigits();
    if (!day) {
        return false;
    }
    f.month = *month;
    f.day = *day;
    if (c.atEnd()) {
        return true;
    }
    if (!(c.take('T') || c.take(' '))) {
        return false;
    }
    auto hour = c.twoDigits();
    if (!hour) {
        return false;
    }
    f.hour = *hour;
    // Minutes, seconds and fraction, each optional and each only after the one before.
    {
        // A separator is consumed only together with its two digits. After "T10:" the cursor stays
        // on the colon, and the zone part then rejects the text.
        Cursor probe = c;
        probe.take(':');
        if (auto minute = probe.twoDigits()) {
            c = probe;
            f.minute = *minute;
            Cursor probe2 = c;
            probe2.take(':');
            if (auto second = probe2.twoDigits()) {
                c = probe2;
                f.second = *second;
                if ((c.peek() == QLatin1Char('.') || c.peek() == QLatin1Char(',')) && isDigit(c.peek(1))) {
                    ++c.pos;
                    int digits = 0;
                    int value = 0;
                    while (isDigit(c.peek())) {
                        // Digits after the sixth are read but dropped, without rounding:
                        // ".1234567" gives 123456. Shorter fractions are padded below, so ".5"
                        // gives 500000.
                        if (digits < 6) {
                            value = value * 10 + (c.peek().unicode() - '0');
                            ++digits;
                        }
                        ++c.pos;
                    }
                    for (; digits < 6; ++digits) {
                        value *= 10;
                    }
                    f.micros = value;
                }
            }
        }
    }
    if (c.atEnd()) {
        return true;
    }
    // The zone: optionally one blank, then Z or an offset.
    c.take(' ');
    if (c.take('Z') || c.take('z')) {
        f.hasZone = true;
        return c.atEnd();
    }
    int sign = 0;
    if (c.take('+')) {
        sign = 1;
    } else if (c.take('-')) {
        sign = -1;
    } else {
        return false;
    }
    auto offHours = c.twoDigits();
    if (!offHours) {
        return false;
    }
    int offMinutes = 0;
    // Accepts +02, +0200 and +02:00.
    if (!c.atEnd()) {
        c.take(':');
        auto mm = c.twoDigits();
        if (!mm) {
            return false;
        }
        offMinutes = *mm;
    }
    if (!c.atEnd()) {
        return false;
    }
    f.hasZone = true;
    // The sign covers hours and minutes together: -05:30 is -330, not -270.
    f.offsetMinutes = sign * (*offHours * 60 + offMinutes);
    return true;
}

} // namespace

Timestamp Timestamp::fromMicrosSinceEpoch(std::int64_t micros, bool isUtc) { return Timestamp(micros, isUtc); }

Timestamp Timestamp::fromMillisSinceEpoch(std::int64_t millis, bool isUtc)
{
    return Timestamp(millis * kMicrosPerMilli, isUtc);
}

Timestamp Timestamp::now() { return Timestamp(TimeSource::instance().wallMicros(), false); }

std::optional<Timestamp> Timestamp::fromParts(int year, int month, int day, int hour, int minute, int second,
                                              int millisecond, int microsecond, bool isUtc)
{
    return fromWall(wallMicros(year, month, day, hour, minute, second, millisecond, microsecond), isUtc);
}

Timestamp Timestamp::fromQDateTime(const QDateTime &dateTime)
{
    const bool utc = dateTime.timeSpec() == Qt::UTC;
    return Timestamp(dateTime.toMSecsSinceEpoch() * kMicrosPerMilli, utc);
}

std::optional<Timestamp> Timestamp::parse(QStringView text)
{
    Cursor c{text, 0};
    int sign = 1;
    if (c.take('+')) {
        sign = 1;
    } else if (c.take('-')) {
        sign = -1;
    }
    const qsizetype yearStart = c.pos;
    qsizetype digits = 0;
    while (digits < 6 && isDigit(c.peek(digits))) {
        ++digits;
    }
    // The year takes four to six digits; prefer the longest reading that matches the rest.
    for (qsizetype yearDigits = digits; yearDigits >= 4; --yearDigits) {
        Fields f;
        std::int64_t year = 0;
        for (qsizetype i = 0; i < yearDigits; ++i) {
            year = year * 10 + (text[yearStart + i].unicode() - '0');
        }
        Cursor rest{text, yearStart + yearDigits};
        // In "20240131" a six-digit year leaves "31" and a five-digit one leaves "131", both too
        // short for month and day; four digits leave "0131", which matches.
        if (!matchRest(rest, f)) {
            continue;
        }
        f.year = sign * year;
        // Local time minus its offset is UTC. The result may be negative and is carried by
        // wallMicros(): 01:00+02:00 becomes minute -120 of hour 1, which is 23:00 the day before.
        const int minute = f.minute - f.offsetMinutes;
        return fromWall(wallMicros(f.year, f.month, f.day, f.hour, minute, f.second, 0, f.micros), f.hasZone);
    }
    return std::nullopt;
}

std::int64_t Timestamp::millisSinceEpoch() const { return floorDiv(m_micros, kMicrosPerMilli); }

int Timestamp::localOffsetSeconds(std::int64_t micros)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(floorDiv(micros, kMicrosPerMilli), Qt::LocalTime);
    // An instant Qt can't represent counts as offset 0, so it is treated like UTC.
    return local.isValid() ? local.offsetFromUtc() : 0;
}

Timestamp::Parts Timestamp::parts() const
{
    std::int64_t wall = m_micros;
    if (!m_utc) {
        wall += std::int64_t(localOffsetSeconds(m_micros)) * kMicrosPerSecond;
    }
    // Rounding down keeps `rest` non-negative, which the plain divisions below rely on: -1
    // microsecond is day -1 with 86,399,999,999 left, so 1969-12-31 23:59:59.999999.
    const std::int64_t days = floorDiv(wall, kMicrosPerDay);
    std::int64_t rest = wall - days * kMicrosPerDay;
    Parts p;
    std::int64_t year = 0;
    civilFromDays(days, year, p.month, p.day);
    p.year = int(year);
    p.hour = int(rest / kMicrosPerHour);
    rest %= kMicrosPerHour;
    p.minute = int(rest / kMicrosPerMinute);
    rest %= kMicrosPerMinute;
    p.second = int(rest / kMicrosPerSecond);
    rest %= kMicrosPerSecond;
    p.millisecond = int(rest / kMicrosPerMilli);
    p.microsecond = int(rest % kMicrosPerMilli);
    // 1970-01-01 was a Thursday (4).
    p.weekday = int(floorMod(days + 3, 7)) + 1;
    return p;
}

QDateTime Timestamp::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millisSinceEpoch(), m_utc ? Qt::UTC : Qt::LocalTime);
}

QString Timestamp::toIso8601() const
{
    const Parts p = parts();
    // Longest form: "+YYYYYY-MM-DDTHH:MM:SS.mmmuuuZ" (years stay within six digits in range).
    char buffer[40];
    int n = 0;
    // Writes a non-negative number, padded with zeros to at least `width`: 7 at width 3 gives
    // "007". The digits come out last first, hence the detour through `tmp`.
    const auto digits = [&](std::int64_t value, int width) {
        char tmp[20];
        int len = 0;
        do {
            tmp[len++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
        for (int i = len; i < width; ++i) {
            buffer[n++] = '0';
        }
        while (len > 0) {
            buffer[n++] = tmp[--len];
        }
    };
    const std::int64_t year = p.year;
    const std::int64_t absYear = year < 0 ? -year : year;
    // Year 44 is written 0044, -44 is -0044 and 12024 is +012024. parse() reads all three forms
    // back.
    if (year >= -9999 && year <= 9999) {
        if (year < 0) {
            buffer[n++] = '-';
        }
        digits(absYear, 4);
    } else {
        buffer[n++] = year < 0 ? '-' : '+';
        digits(absYear, 6);
    }
    buffer[n++] = '-';
    digits(p.month, 2);
    buffer[n++] = '-';
    digits(p.day, 2);
    buffer[n++] = 'T';
    digits(p.hour, 2);
    buffer[n++] = ':';
    digits(p.minute, 2);
    buffer[n++] = ':';
    digits(p.second, 2);
    buffer[n++] = '.';
    digits(p.millisecond, 3);
    // Follows the milliseconds directly, so both form one six-digit fraction.
    if (p.microsecond != 0) {
        digits(p.microsecond, 3);
    }
    if (m_utc) {
        buffer[n++] = 'Z';
    }
    return QString::fromLatin1(buffer, n);
}
