/*
 * Turns rank snapshots into the points, scale, axis labels and version markers of a chart. build()
 * drops the snapshots before the period, has mergeDaily() reduce the rest to one entry per
 * calendar day, takes the scale from the worst rank left, and then lays out lines, axis days and
 * markers. Points, axis days and markers all get their x from localMidnight(), so those of the
 * same day line up exactly. The caches behind the time conversions are per thread and need no
 * lock.
 */
#include "resources/widgets/dialogs/rank_chart_model.h"

#include "data/store_listing.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDayMs = 86'400'000.0;

constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;
constexpr std::int64_t kMicrosPerHour = 3'600'000'000LL;

// Rounds towards minus infinity, where plain division rounds towards zero. One microsecond before
// the epoch thus falls on day -1 and not on day 0, which would otherwise cover two days.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The machine's offset from UTC at an instant, looked up once per hour: converting to local time
// is the costly part of building the model, and offsets change on hour boundaries.
int localOffsetSeconds(std::int64_t micros)
{
    static thread_local QHash<std::int64_t, int> cache;
    const std::int64_t hour = floorDiv(micros, kMicrosPerHour);
    auto it = cache.constFind(hour);
    if (it != cache.constEnd()) {
        return *it;
    }
    if (cache.size() > 20000) {
        cache.clear();
    }
    const int offset = Timestamp::localOffsetSeconds(hour * kMicrosPerHour);
    cache.insert(hour, offset);
    return offset;
}

// The calendar day of a time in its own zone, as days since 1970-01-01.
std::int64_t dayNumber(const Timestamp &time)
{
    std::int64_t wall = time.microsSinceEpoch();
    if (!time.isUtc()) {
        wall += std::int64_t(localOffsetSeconds(wall)) * 1'000'000LL;
    }
    return floorDiv(wall, kMicrosPerDay);
}

// The constant is the Julian day of 1970-01-01, so day 0 gives that date.
QDate dateOfDay(std::int64_t day) { return QDate::fromJulianDay(day + 2440588); }

// Local midnight of a calendar day, in ms since the epoch; cached per day.
double localMidnight(int year, int month, int day)
{
    static thread_local QHash<qint64, double> cache;
    // The key reads as the date itself: 5 March 2024 becomes 20240305. A date that fromParts()
    // rejects is cached as 0.
    const qint64 key = qint64(year) * 10000 + month * 100 + day;
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) {
        return *it;
    }
    const auto midnight = Timestamp::fromParts(year, month, day);
    const double x = midnight ? double(midnight->millisSinceEpoch()) : 0.0;
    if (cache.size() > 4096) {
        cache.clear();
    }
    cache.insert(key, x);
    return x;
}

// Goes through the calendar date and does not multiply by the length of a day, because local days
// last 23 or 25 hours when the clocks change.
double midnightOfDay(std::int64_t day)
{
    const QDate date = dateOfDay(day);
    return localMidnight(date.year(), date.month(), date.day());
}

KeywordRanksSnapshot withFields(KeywordRanksSnapshot::Fields fields) { return KeywordRanksSnapshot(std::move(fields)); }

// Keeps the lower position for an id found in both maps: 12 and 7 give 7. Ids found only in the
// second map are added.
void mergePositions(QMap<QString, int> &into, const QMap<QString, int> &from)
{
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        auto existing = into.find(it.key());
        if (existing == into.end() || it.value() < existing.value()) {
            into.insert(it.key(), it.value());
        }
    }
}

} // namespace

QList<quint32> RankChartModel::competitorColors(quint32 accent)
{
    // Seven colours leave at least five after the accent is taken out. With the accent 0xFF007AFF
    // the fifth colour becomes 0xFFAF52DE.
    static const quint32 palette[] = {0xFFFF3B30, 0xFFFF9500, 0xFFFFCC00, 0xFF28CD41, 0xFF007AFF, 0xFFAF52DE, 0xFFFF2D55};
    QList<quint32> colors;
    for (quint32 c : palette) {
        if (c != accent && colors.size() < 5) {
            colors.append(c);
        }
    }
    return colors;
}

QList<KeywordRanksSnapshot> RankChartModel::mergeDaily(const QList<KeywordRanksSnapshot> &snapshots)
{
    // Maps a day number to its place in the list of days, which grows in order of first
    // appearance.
    QHash<std::int64_t, qsizetype> indexOfDay;
    QList<KeywordRanksSnapshot::Fields> days;
    for (const KeywordRanksSnapshot &s : snapshots) {
        const std::int64_t key = dayNumber(s.checkedAt());
        auto found = indexOfDay.constFind(key);
        if (found == indexOfDay.constEnd()) {
            // The first snapshot of a day starts its entry, with negative numbers raised to 0,
            // which stands for no value from here on.
            KeywordRanksSnapshot::Fields f = s.fields();
            f.rank = std::max(f.rank, 0);
            f.popularity = std::max(f.popularity, 0);
            f.difficulty = std::max(f.difficulty, 0);
            indexOfDay.insert(key, days.size());
            days.append(std::move(f));
            continue;
        }
        KeywordRanksSnapshot::Fields &e = days[*found];
        const bool sRanked = s.rank() >= 1;
        const bool eRanked = e.rank >= 1;
        // A better rank takes over the entry together with its time, while popularity and
        // difficulty are replaced only by real values. Snapshots ranked 0, 12, 8 and 20 on one day
        // leave rank 8 and the time of the third. The 20 meets neither branch and changes nothing.
        if (sRanked && (!eRanked || s.rank() < e.rank)) {
            e.keyword = s.keyword();
            e.country = s.country();
            e.rank = s.rank();
            e.checkedAt = s.checkedAt();
            if (s.popularity() >= 1) {
                e.popularity = s.popularity();
            }
            if (s.difficulty() >= 1) {
                e.difficulty = s.difficulty();
            }
            mergePositions(e.competitorPositions, s.competitorPositions());
        } else if (!sRanked && !eRanked) {
            e.rank = 0;
            e.checkedAt = s.checkedAt();
            if (s.popularity() >= 1) {
                e.popularity = s.popularity();
            }
            if (s.difficulty() >= 1) {
                e.difficulty = s.difficulty();
            }
            mergePositions(e.competitorPositions, s.competitorPositions());
        }
    }
    QList<KeywordRanksSnapshot> entries;
    entries.reserve(days.size());
    for (auto &f : days) {
        entries.append(withFields(std::move(f)));
    }
    // Merging can change an entry's time and the input may come in any order, so the order is
    // settled only here.
    std::stable_sort(entries.begin(), entries.end(), [](const KeywordRanksSnapshot &a, const KeywordRanksSnapshot &b) {
        return a.checkedAt() < b.checkedAt();
    });
    return entries;
}

// Leaves about a tenth of room beyond the worst rank: 10 gives 11, and 42 gives 46.2, rounded up
// to 47.
int RankChartModel::maxYFor(int m) { return int(std::ceil(double(std::max(m, 10)) * 1.1)); }

int RankChartModel::yStepFor(int maxY)
{
    if (maxY > 50) {
        return 10;
    }
    if (maxY > 20) {
        return 5;
    }
    if (maxY > 10) {
        return 2;
    }
    return 1;
}

QString RankChartModel::leftLabel(double v, int maxY)
{
    // Undoes the inversion made in build(). With maxY 11, the value 2 reads "#10" and 10 reads
    // "#2", while 12, the top edge, gets no label.
    const int r = int(maxY + 1 - v);
    if (r <= 0 || v <= 0 || v >= maxY + 1) {
        return QString();
    }
    return QStringLiteral("#") + QString::number(r);
}

double RankChartModel::dayX(const Timestamp &time) { return midnightOfDay(dayNumber(time)); }

std::optional<QDate> RankChartModel::releaseDay(const AppVersion &version)
{
    // The version's own date wins. Otherwise the text in the first region's metadata is tried,
    // first as a timestamp and then as day.month.year.
    if (version.releasedAt()) {
        const Timestamp::Parts p = version.releasedAt()->parts();
        return QDate(p.year, p.month, p.day);
    }
    const Json &metadata = version.regionMetadata();
    if (!metadata.is_object() || metadata.empty()) {
        return std::nullopt;
    }
    const Json &first = metadata.begin().value();
    if (!first.is_object()) {
        return std::nullopt;
    }
    const std::optional<QString> stored = StoreListing::fromMap(first).releaseDate();
    if (!stored) {
        return std::nullopt;
    }
    const QString text = *stored;
    if (const auto parsed = Timestamp::parse(text)) {
        const Timestamp::Parts p = parsed->parts();
        return QDate(p.year, p.month, p.day);
    }
    static const QRegularExpression dotted(QRegularExpression::anchoredPattern(QStringLiteral("(\\d+)\\.(\\d+)\\.(\\d+)")));
    const QRegularExpressionMatch m = dotted.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // The captures are day, month and year, so "05.03.2024" becomes 5 March 2024. An impossible
    // date such as 31.02.2024 gives no day.
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

// periodDays must be at least 1, because minX and maxX are read from the first and last axis day.
// When no snapshot is left, the model is returned early with no axis days, so callers have to
// check empty first.
RankChartModel RankChartModel::build(const QList<KeywordRanksSnapshot> &history, const QList<AppVersion> &versions,
                                     int periodDays, const QStringList &selection, const Timestamp &now,
                                     quint32 accent, const std::function<QString(int)> &monthName)
{
    RankChartModel model;
    const Timestamp cutoff = now.minus(std::chrono::hours(24) * periodDays);
    QList<KeywordRanksSnapshot> inPeriod;
    for (const KeywordRanksSnapshot &s : history) {
        if (s.checkedAt().isAfter(cutoff)) {
            inPeriod.append(s);
        }
    }
    if (inPeriod.isEmpty()) {
        model.empty = true;
        return model;
    }
    model.empty = false;
    model.entries = mergeDaily(inPeriod);

    const QStringList chosen = selection.mid(0, 5);
    // Only the chosen competitors stretch the scale; the positions of others are ignored.
    int m = 10;
    for (const KeywordRanksSnapshot &e : model.entries) {
        m = std::max(m, e.rank());
        for (const QString &id : chosen) {
            auto it = e.competitorPositions().constFind(id);
            if (it != e.competitorPositions().cend()) {
                m = std::max(m, it.value());
            }
        }
    }
    model.maxY = maxYFor(m);
    model.yStep = yStepFor(model.maxY);
    // Rank 1 lands on maxY, one unit below the top edge. With maxY 11, rank 10 lands on 2.
    const auto invertY = [&](int r) { return double(model.maxY + 1 - r); };

    model.application.color = accent;
    for (const KeywordRanksSnapshot &e : model.entries) {
        // A day without a rank adds no point, so the line runs straight from the day before it to
        // the day after.
        if (e.rank() >= 1) {
            model.application.points.append(QPointF(dayX(e.checkedAt()), invertY(e.rank())));
        }
    }
    const QList<quint32> colors = competitorColors(accent);
    for (int i = 0; i < chosen.size(); ++i) {
        Line line;
        line.id = chosen.at(i);
        line.color = i < colors.size() ? colors.at(i) : 0xFF808080;
        for (const KeywordRanksSnapshot &e : model.entries) {
            auto it = e.competitorPositions().constFind(line.id);
            if (it != e.competitorPositions().cend() && it.value() > 0) {
                line.points.append(QPointF(dayX(e.checkedAt()), invertY(it.value())));
            }
        }
        // A competitor without points still gets its line, which keeps lines and colours in step
        // with the selection.
        model.competitors.append(line);
    }

    // Axis days: local midnight of today minus (period - 1) days, one per day.
    const Timestamp::Parts today = now.toLocal().parts();
    // Today counts as one of the days: a 30-day period ending on 30 March starts on 1 March.
    const QDate first = QDate(today.year, today.month, today.day).addDays(-(periodDays - 1));
    const int thinning = periodDays <= 30 ? 1 : periodDays <= 90 ? 3 : 15;
    for (int i = 0; i < periodDays; ++i) {
        const QDate day = first.addDays(i);
        model.axisDays.append(localMidnight(day.year(), day.month(), day.day()));
        QString label;
        if (i % thinning == 0) {
            const bool newMonth = i == 0 || first.addDays(i - 1).month() != day.month();
            // The month is named on the first day and on the first of a month; other labelled days
            // show just their number. Without monthName the month appears as a number.
            label = newMonth ? (monthName ? monthName(day.month()) : QString::number(day.month())) + QLatin1Char(' ') +
                                   QString::number(day.day())
                             : QString::number(day.day());
        }
        model.dayLabels.append(label);
    }
    model.minX = model.axisDays.first();
    // One more day to the right keeps today's points off the edge of the plot.
    model.maxX = model.axisDays.last() + kDayMs;

    for (const AppVersion &version : versions) {
        const std::optional<QDate> day = releaseDay(version);
        if (!day) {
            continue;
        }
        const double x = localMidnight(day->year(), day->month(), day->day());
        if (x < model.minX || x > model.maxX) {
            continue;
        }
        model.markers.append({x, QStringLiteral("v") + version.versionString()});
    }
    return model;
}
