/*
 * Reads a folder from its map, writes it back under the same five keys, and makes changed copies.
 */
#include "data/folder.h"

#include "data/json_map_reader.h"

Folder Folder::fromMap(const Json &map)
{
    const JsonMapReader r(map, "Folder");
    Fields f;
    f.id = r.requireText("id");
    f.name = r.requireText("name");
    f.category = r.requireText("category");
    f.sortOrder = r.intOr("sortOrder", 0);
    // A map without this key gives an expanded folder, matching the default in Fields.
    f.isExpanded = r.flagOr("isExpanded", true);
    return Folder(std::move(f));
}

Json Folder::toMap() const
{
    Json out = Json::object();
    out["id"] = toJson(m.id);
    out["name"] = toJson(m.name);
    out["category"] = toJson(m.category);
    out["sortOrder"] = m.sortOrder;
    out["isExpanded"] = m.isExpanded;
    return out;
}

Folder Folder::copyWith(const Changes &c) const
{
    // Only the name and the expanded flag can change; id, category and sort order carry over.
    Fields f = m;
    if (c.isExpanded) f.isExpanded = *c.isExpanded;
    if (c.name) f.name = *c.name;
    return Folder(std::move(f));
}
