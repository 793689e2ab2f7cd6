#pragma once

#include "utils/json.h"

#include <QList>

#include <vector>

// The records of a list answer, in order: Record::fromMap of each map. The first map that is no
// such record fails the whole answer with its RecordParseException.
template <typename Record>
QList<Record> recordsOf(const std::vector<Json> &maps)
{
    QList<Record> records;
    records.reserve(qsizetype(maps.size()));
    for (const Json &map : maps) {
        records.append(Record::fromMap(map));
    }
    return records;
}
