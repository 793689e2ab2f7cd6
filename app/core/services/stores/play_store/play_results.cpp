// Conversions of the Google Play result records.

#include "services/stores/play_store/play_app_details.h"
#include "services/stores/play_store/play_search_result.h"

#include "data/store_platform.h"
#include "utils/date_text.h"

CompetitorApp PlaySearchResult::toCompetitor() const
{
    // The developer name of the hit is not carried over, and the platform is fixed because these
    // hits only come from Google Play.
    return CompetitorApp({appId, title, iconUrl, Timestamp::now(), StorePlatform::android});
}

namespace {

// Only the ASCII ranges count, unlike QChar::isLetter, so a month name starting with an accented
// or non-Latin letter is refused.
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads "Mon[letters][.] D[D], YYYY": the month's first three letters, day and year.
struct DateText {
    QString month;
    int day = 0;
    int year = 0;
};

std::optional<DateText> readDateText(QStringView text)
{
    // `p` is the read position. Each step tests `p` against `n` before reading `text[p]`, so text
    // that ends early gives none instead of reading past the end.
    qsizetype p = 0;
    const qsizetype n = text.size();
    if (n < 3 || !isAsciiLetter(text[0]) || !isAsciiLetter(text[1]) || !isAsciiLetter(text[2])) {
        return std::nullopt;
    }
    DateText date;
    // Lower case because releaseDateText looks the month up in a lower-case table.
    date.month = text.first(3).toString().toLower();
    p = 3;
    // The rest of the month name must be lower case. "September 5, 2023" passes, while "SEPT 5,
    // 2023" stops at the "T" and fails the space check below.
    while (p < n && text[p] >= u'a' && text[p] <= u'z') {
        ++p;
    }
    if (p < n && text[p] == u'.') {
        ++p;
    }
    if (p >= n || text[p] != u' ') {
        return std::nullopt;
    }
    ++p;
    const qsizetype dayStart = p;
    // At most two digits are taken. In "Mar 123, 2020" the loop stops before the "3", which is not
    // the expected comma, so the text is refused.
    while (p < n && isDigit(text[p]) && p - dayStart < 2) {
        ++p;
    }
    if (p == dayStart || p >= n || text[p] != u',') {
        return std::nullopt;
    }
    date.day = text.sliced(dayStart, p - dayStart).toInt();
    ++p;
    if (p >= n || text[p] != u' ') {
        return std::nullopt;
    }
    ++p;
    // Exactly four characters must remain, so trailing text is refused and the year cannot
    // overflow an int.
    if (n - p != 4) {
        return std::nullopt;
    }
    for (qsizetype i = p; i < n; ++i) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
    }
    date.year = text.sliced(p).toInt();
    return date;
}

} // namespace

// Turns an English store date into the app's day-month-year text. "Sep 5, 2023" gives month index
// 8, hence month 9, day 5, year 2023. Text that cannot be read as a date is returned exactly as it
// came, untrimmed, so nothing the store sent is lost.
QString PlayAppDetails::releaseDateText(const QString &storeText)
{
    static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
    const auto date = readDateText(storeText.trimmed());
    if (!date) {
        return storeText;
    }
    const qsizetype month = months.indexOf(date->month);
    // Three letters that are not in the table, as in "Mai 5, 2020", leave the text as it was.
    if (month < 0) {
        return storeText;
    }
    // Days beyond the month's end roll over into the next month.
    const auto time = Timestamp::fromParts(date->year, int(month) + 1, date->day);
    if (!time) {
        return storeText;
    }
    return dayMonthYear(*time);
}

Json PlayAppDetails::toRegionMetadata(const QString &countryCode) const
{
    Json genres = Json::array();
    // Without a genre the list stays empty instead of holding one empty string.
    if (!appPrimaryGenre.isEmpty()) {
        genres.push_back(appPrimaryGenre.toStdString());
    }
    Json map = Json::object();
    map["appName"] = appName.toStdString();
    map["appDescription"] = appDescription.toStdString();
    map["appSummary"] = appSummary.toStdString();
    map["appVersion"] = appVersion.toStdString();
    map["appDeveloper"] = appDeveloper.toStdString();
    map["appPrimaryGenre"] = appPrimaryGenre.toStdString();
    map["appGenres"] = std::move(genres);
    map["appContentRating"] = appContentRating.toStdString();
    // A missing rating is written as null, which keeps it apart from a real 0. A missing count
    // below is written as 0.
    map["appRating"] = appRating ? Json(*appRating) : Json(nullptr);
    map["appRatingCount"] = appRatingCount.value_or(0);
    map["appReleaseDate"] = releaseDateText(released).toStdString();
    map["appCurrentVersionReleaseDate"] = updated ? dayMonthYear(*updated).toStdString() : std::string();
    map["appPrice"] = price;
    map["appStoreUrl"] = StorePlatform(StorePlatform::android).storeUrl(appId, countryCode).toStdString();
    map["appIconUrl"] = appIconUrl.toStdString();
    map["appInstalls"] = appInstalls.toStdString();
    return map;
}
