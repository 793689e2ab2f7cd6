/*
 * Reads the created and the existing keywords from one map by the same rules, one
 * TeamTrackedKeyword per element and in the order of the list.
 */
#include "data/tracked_keywords_added.h"

#include "data/record_parse_exception.h"

namespace {

QList<TeamTrackedKeyword> recordsAt(const Json &map, const char *key)
{
    QList<TeamTrackedKeyword> records;
    if (!map.is_object()) return records;
    const auto it = map.find(key);
    // Tested before the list check, so an explicit null counts as an empty list while a text or a
    // map under the key throws.
    if (it == map.end() || it->is_null()) return records;
    if (!it->is_array()) throw RecordParseException(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    records.reserve(qsizetype(it->size()));
    for (const Json &element : *it) records.append(TeamTrackedKeyword::fromMap(element));
    return records;
}

} // namespace

TrackedKeywordsAdded TrackedKeywordsAdded::fromMap(const Json &map)
{
    Fields f;
    f.created = recordsAt(map, "created");
    f.existing = recordsAt(map, "existing");
    return TrackedKeywordsAdded(std::move(f));
}
