/*
 * Carries one keyword's figures at one check as a plain value: the fields are filled in first,
 * handed over at construction, and then read through const accessors.
 */
#pragma once

#include "utils/timestamp.h"

#include <QString>

// One snapshot of one keyword as the history export writes it.
class DailyRankRow {
public:
    // The numbers start at 0, so a row built without them reads as zeros.
    struct Fields {
        QString keyword;
        QString country;
        Timestamp date; // time of the check
        int rank = 0;
        int popularity = 0;
        int difficulty = 0;
        int relevance = 0;
    };

    DailyRankRow() = default;
    // Taken by value and moved, so a caller passing a temporary avoids copying the texts.
    explicit DailyRankRow(Fields fields) : m(std::move(fields)) {}

    const QString &keyword() const { return m.keyword; }
    const QString &country() const { return m.country; }
    const Timestamp &date() const { return m.date; }
    int rank() const { return m.rank; }
    int popularity() const { return m.popularity; }
    int difficulty() const { return m.difficulty; }
    int relevance() const { return m.relevance; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
