#pragma once

#include "data/store_listing_text.h"
#include "resources/widgets/pieces/metric_pieces.h"
#include "utils/json.h"
#include "utils/timestamp.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the version tile computes from its data, apart from drawing it.
namespace version_tile {

using store_listing_text::formatDate;
using store_listing_text::formatPrice;
using store_listing_text::formatRating;
using store_listing_text::parseDate;
using store_listing_text::releaseDateText;
using store_listing_text::textOf;

// The tile's regions: the given order when it is not empty, else the metadata regions followed
// by the regions that only have store texts, each once, in first-seen order.
QStringList allRegionCodes(const QStringList &regionOrder, const Json &regionMetadata, const Json &regionAsoFields);

// The release line's date: the first metadata region's release date, when it reads as one.
std::optional<Timestamp> releaseDate(const Json &regionMetadata);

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

// "Copy data from": the target region's store texts become a copy of the source's (an empty map
// when it has none), and when the source has metadata, the target's name and
// description are taken from it (the target's map made when missing; its other entries
// stay). A source entry that is absent is not copied, nor, with `skipNull`, one that is null.
void copyRegionTexts(Json &regionAsoFields, Json &regionMetadata, const QString &source, const QString &target,
                     bool skipNull);

} // namespace version_tile
