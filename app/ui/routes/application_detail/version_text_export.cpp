/*
 * Builds a text report in one string and proposes a file name for it. The head comes from the
 * application and the version; then the region metadata is walked, each region read through a
 * StoreListing and joined with the ASO fields stored under the same region key. Values of unknown
 * JSON type pass through plainValue, while small predicates decide beforehand whether a row
 * appears at all. Nothing is written to disk here.
 */
#include "routes/application_detail/version_text_export.h"

#include "data/store_listing.h"
#include "services/export/export_service.h"
#include "utils/outside_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace VersionTextExport {

namespace {

const QString kHeavy = QString(43, QChar(0x2550));
const QString kLight = QString(43, QChar(0x2500));
const QString kDash = QString(QChar(0x2014));

using Field = StoreListing::Field;

// Tests for null only, so a rating count of 0 still gets its row; nonEmptyText is the stricter
// test for rows that need a text to show.
bool present(const StoreListing &listing, Field field) { return !listing.value(field).is_null(); }

bool nonEmptyText(const StoreListing &listing, Field field) { return !listing.textOrEmpty(field).isEmpty(); }

QString text(const StoreListing &listing, Field field) { return plainValue(listing.value(field)); }

QString dateText(const Timestamp &time, const char *pattern)
{
    return time.toQDateTime().toString(QString::fromLatin1(pattern));
}

} // namespace

QString plainValue(const Json &value)
{
    if (value.is_string()) return jsonString(value);
    if (value.is_number_integer()) return QString::number(value.get<qlonglong>());
    if (value.is_number_unsigned()) return QString::number(value.get<qulonglong>());
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // Infinity and not-a-number leave early: their text has neither a point nor an exponent,
        // so the step below would otherwise turn "inf" into "inf.0".
        if (!std::isfinite(v)) return QString::number(v);
        // std::to_chars without a precision gives the shortest digits that read back as the same
        // double, independent of the locale; 64 characters are ample for that form.
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        std::string out(buf, res.ptr);
        // Keeps a real number recognisable as one: 4.0 comes out as "4" and becomes "4.0", 4.5
        // stays as it is, and 1e+22 is left alone because it has an exponent.
        if (out.find_first_of(".eE") == std::string::npos) out += ".0";
        return QString::fromStdString(out);
    }
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_array()) {
        QStringList parts;
        // Elements go through the same conversion, so nested lists flatten into one: [1, [2, 3]]
        // reads "1, 2, 3". An empty list gives an empty text.
        for (const Json &e : value) parts << plainValue(e);
        return parts.join(QStringLiteral(", "));
    }
    // A null becomes the word "null", so callers that want no row for it must test first, as
    // present and the ASO lookup in buildReport do.
    if (value.is_null()) return QStringLiteral("null");
    // What is left, such as an object, is written as compact JSON.
    return QString::fromStdString(value.dump());
}

QString buildReport(const Application &application, const AppVersion &version)
{
    QString out;
    // Appends the line feed after each line, so the report also ends with one and an empty string
    // makes a blank line.
    auto line = [&out](const QString &s) {
        out += s;
        out += u'\n';
    };
    line(kHeavy);
    line(QStringLiteral("  ") + application.appName() + QStringLiteral(" ") + kDash + QStringLiteral(" Version ")
         + version.versionString());
    line(kHeavy);
    line(QString());
    // The head labels are padded to 15 characters so that their values line up; a new label needs
    // the same width.
    line(QStringLiteral("Store:         ") + application.platform().fullLabel());
    line(QStringLiteral("App ID:        ") + application.appId());
    line(QStringLiteral("Bundle ID:     ") + application.bundleId());
    // An empty text names no one either (versions stored by earlier builds carry "" for none).
    const auto orDash = [](const std::optional<QString> &value) { return value && !value->isEmpty() ? *value : kDash; };
    line(QStringLiteral("Developer:     ") + orDash(version.appDeveloper()));
    line(QStringLiteral("Genre:         ") + orDash(version.appPrimaryGenre()));
    line(QStringLiteral("Released:      ") + (version.releasedAt() ? dateText(*version.releasedAt(), "yyyy-MM-dd") : kDash));
    line(QStringLiteral("Snapshot Date: ") + dateText(version.createdAt(), "yyyy-MM-dd HH:mm"));
    if (version.notes() && !version.notes()->isEmpty()) line(QStringLiteral("Notes:         ") + *version.notes());

    const Json &regions = version.regionMetadata();
    const Json &aso = version.regionAsoFields();
    // Without a metadata object the report is the head alone, and any ASO fields are left out as
    // well, since they are only reached through a region.
    if (!regions.is_object()) return out;
    for (auto it = regions.begin(); it != regions.end(); ++it) {
        // A region whose entry is not an object is passed over without a heading.
        if (!it.value().is_object()) continue;
        const StoreListing m = StoreListing::fromMap(it.value());
        const QString region = QString::fromStdString(it.key());
        line(QString());
        line(kLight);
        line(QStringLiteral("  Region: ") + region.toUpper());
        line(kLight);
        line(QString());
        if (present(m, Field::name)) line(QStringLiteral("Name:              ") + text(m, Field::name));
        if (nonEmptyText(m, Field::description)) {
            line(QStringLiteral("Description:"));
            line(text(m, Field::description));
            line(QString());
        }
        // The order here is the order in the report. Labels are padded to 19 characters, matching
        // the name, store URL and release rows around this table.
        const std::pair<Field, const char *> rows[] = {
            {Field::developer, "Developer:         "},     {Field::primaryGenre, "Primary Genre:     "},
            {Field::genres, "Genres:            "},        {Field::contentRating, "Content Rating:    "},
            {Field::rating, "Rating:            "},        {Field::ratingCount, "Rating Count:      "},
            {Field::price, "Price:             "},
        };
        for (const auto &[key, label] : rows)
            if (present(m, key)) line(QString::fromLatin1(label) + text(m, key));
        if (nonEmptyText(m, Field::storeUrl)) line(QStringLiteral("Store URL:         ") + text(m, Field::storeUrl));
        if (present(m, Field::releaseDate))
            line(QStringLiteral("Version Released:  ") + text(m, Field::releaseDate));

        // Looked up by the region key as stored, not by the upper-case form shown in the heading.
        // A missing or malformed entry leaves the empty object, which ends this region below.
        Json fields = Json::object();
        if (aso.is_object()) {
            auto f = aso.find(it.key());
            if (f != aso.end() && f->is_object()) fields = *f;
        }
        if (fields.empty()) continue;
        line(QString());
        line(QStringLiteral("ASO Fields:"));
        // Missing and null fields both come back empty, so one isEmpty test covers them and the
        // word "null" from plainValue is not printed for them.
        auto field = [&](const char *key) -> QString {
            auto f = fields.find(key);
            if (f == fields.end() || f->is_null()) return {};
            return plainValue(*f);
        };
        if (!field("asoSubtitle").isEmpty()) line(QStringLiteral("  Subtitle:         ") + field("asoSubtitle"));
        if (!field("asoKeywords").isEmpty()) line(QStringLiteral("  Keywords:         ") + field("asoKeywords"));
        if (!field("asoPromotionalText").isEmpty()) {
            line(QStringLiteral("  Promotional Text:"));
            line(QStringLiteral("  ") + field("asoPromotionalText"));
        }
        if (!field("playTitle").isEmpty()) line(QStringLiteral("  Title:            ") + field("playTitle"));
        if (!field("playShortDescription").isEmpty())
            line(QStringLiteral("  Short Description: ") + field("playShortDescription"));
        if (!field("playFullDescription").isEmpty()) {
            line(QStringLiteral("  Full Description:"));
            line(QStringLiteral("  ") + field("playFullDescription"));
        }
    }
    return out;
}

QString suggestedFileName(const Application &application, const AppVersion &version)
{
    // No path separators, no ".." and no control, bidi or other invisible characters (which
    // could make the name show another extension than it has).
    QString cleanVersion;
    // The dot test looks at the text built so far, not at the input, so a dropped separator cannot
    // bring two dots together: "1./.2" becomes "1.2", and "1..2/3" becomes "1.23".
    for (QChar c : outside_text::withoutInvisibles(version.versionString())) {
        if (c == u'/' || c == u'\\') continue;
        if (c == u'.' && cleanVersion.endsWith(u'.')) continue;
        cleanVersion += c;
    }
    // A long application name is cut to fit; the version and date stay.
    return ExportService::boundedFileName(ExportService::cleanFileName(application.appName()),
                                          QStringLiteral("_v") + outside_text::bounded(cleanVersion, 64) + u'_'
                                              + dateText(version.createdAt(), "yyyy-MM-dd") + QStringLiteral(".txt"));
}

} // namespace VersionTextExport
