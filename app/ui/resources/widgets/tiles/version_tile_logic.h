#pragma once

#include "resources/widgets/pieces/metric_pieces.h"
#include "utils/json.h"
#include "utils/timestamp.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the version tile computes from its data, apart from drawing it.
namespace version_tile {

// A release date from its stored text: an ISO 8601 date or date-time, or day.month.year (three
// integers; values out of range roll over as calendar arithmetic does). None otherwise.
std::optional<Timestamp> parseDate(const QString &text);
// The same for a stored value of any kind: only a text can be a date.
std::optional<Timestamp> parseDate(const Json &value);
// DD.MM.YYYY (the year in full, not padded).
QString formatDate(const Timestamp &date);
// A stored release-date text as a form's field shows it: an ISO date or date-time as DD.MM.YYYY,
// any other text (a date as the stores give it, or as typed) unchanged.
QString releaseDateText(const QString &text);

// The tile's regions: the given order when it is not empty, else the metadata regions followed
// by the regions that only have store texts, each once, in first-seen order.
QStringList allRegionCodes(const QStringList &regionOrder, const Json &regionMetadata, const Json &regionAsoFields);

// The release line's date: the first metadata region's release date, when it reads as one.
std::optional<Timestamp> releaseDate(const Json &regionMetadata);

// "4.6 (1200)": the rating with one decimal and the count (0 when absent).
QString formatRating(const Json &rating, const Json &count);
// "$0.00".
QString formatPrice(const Json &price);

using Translate = std::function<QString(const QString &)>;
// Which items a region's metadata grid shows besides the always-shown ones, and what stands in
// for a developer or version the region's metadata lacks.
struct MetadataRules {
    bool nameItem = true;     // "field_name" (the manual add-version form has a field of its own)
    bool releasedItem = true; // "field_released", when the date reads as one (likewise)
    std::optional<QString> developerFallback;
    std::optional<QString> versionFallback;
};
// The metadata grid's items of one region (empty values are left to the grid to drop).
QList<MetadataItem> metadataItems(const Json &region, const MetadataRules &rules, const Translate &translate);

// The more menu's values in order; an empty value stands for a divider.
QStringList moreMenuValues(bool hasExport, bool hasEdit, bool hasDelete);

// A text entry of a metadata map: texts as they are, numbers in their text form, anything else empty.
QString textOf(const Json &value);

} // namespace version_tile
