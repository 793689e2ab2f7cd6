#pragma once

#include "data/filter_range.h"
#include "utils/json.h"

#include <QString>

#include <optional>

// The keyword table's filter of one application: popularity, difficulty and relevance ranges and
// the smallest number of competitors. The default state filters nothing.
class FilterState {
public:
    struct Fields {
        FilterRange popularity;
        FilterRange difficulty;
        FilterRange relevance;
        int minCompetitors = 0;
    };

    struct Changes {
        std::optional<FilterRange> difficulty;
        std::optional<int> minCompetitors;
        std::optional<FilterRange> popularity;
        std::optional<FilterRange> relevance;
    };

    FilterState() = default;
    explicit FilterState(Fields fields) : m(fields) {}

    // True when any range is narrowed (start above 0 or end below 100) or a minimum is set.
    bool isActive() const;

    // {"popMin","popMax","difMin","difMax","relMin","relMax"} as reals, then "minComp" as an integer.
    Json toJson() const;
    QString encode() const;
    // Throws RecordParseException when the text isn't JSON, isn't an object, or fromJson fails.
    static FilterState decode(const QString &text);
    // Range keys must be numbers or missing/null (start 0, end 100); "minComp" must be a number
    // or missing/null (0) and is truncated toward zero. Throws RecordParseException otherwise.
    static FilterState fromJson(const Json &map);

    FilterState copyWith(const Changes &changes) const;

    const FilterRange &popularity() const { return m.popularity; }
    const FilterRange &difficulty() const { return m.difficulty; }
    const FilterRange &relevance() const { return m.relevance; }
    int minCompetitors() const { return m.minCompetitors; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
