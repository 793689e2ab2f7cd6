#pragma once

#include "utils/json.h"
#include "utils/timestamp.h"

#include <QString>

#include <optional>

namespace store_listing_text {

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

// "4.6 (1200)": the rating with one decimal and the count (0 when absent).
QString formatRating(const Json &rating, const Json &count);
// "$0.00".
QString formatPrice(const Json &price);
// "Games, Puzzle": the entries of a genre list in their text form (see textOf); empty for a value
// that is not a list.
QString formatGenres(const Json &genres);

// A text entry of a metadata map: texts as they are, numbers in their text form, anything else empty.
QString textOf(const Json &value);

} // namespace store_listing_text
