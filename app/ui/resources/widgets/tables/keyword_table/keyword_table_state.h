#pragma once

#include "data/filter_state.h"
#include "data/keyword_rank_display_row.h"

#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// Column ids of the keyword table that sort (6 is not used).
namespace KeywordSortColumn {
constexpr int keyword = 0;
constexpr int rank = 1;
constexpr int change = 2;
constexpr int popularity = 3;
constexpr int difficulty = 4;
constexpr int relevance = 5;
constexpr int competitors = 7;
constexpr int lastUpdate = 8;
} // namespace KeywordSortColumn

// Counts under the keyword table, over the visible rows.
struct KeywordFooterCounts {
    int total = 0;
    int ranked = 0;
    // #1, #2, #3, #4, #5, 6-10, 11-20, 21-50, 51-100, 100+
    std::array<int, 10> buckets{};
    bool operator==(const KeywordFooterCounts &) const = default;
};

// What a secondary click on a row offers.
struct KeywordContextMenuPlan {
    bool bulk = false;
    QString keyword;       // single: the clicked row's keyword
    QString country;       // single: the clicked row's country
    QSet<QString> keywords; // bulk: the selected keywords (each once)
    QSet<QString> rowIds;   // bulk: the selected row ids
    bool pinned = false;
    bool pinnedInRegion = false;
    int selectedCount = 0;
};

// The keyword table without widgets: which rows are visible in which order (search, filter, pins
// first, sort by a column), the selection and selection mode, and the footer counts. Inputs are
// compared by generation (rows, filter, pins) and by value (search text): a rebuild that hands
// the same inputs again neither filters nor sorts.
class KeywordTableState {
public:
    struct Inputs {
        QList<KeywordRankDisplayRow> rows;
        quint64 rowsGeneration = 0;
        QString searchQuery;
        FilterState filterState;
        quint64 filterGeneration = 0;
        QSet<QString> pinnedKeywords;
        QSet<QString> countryPinnedKeywords;
        quint64 pinsGeneration = 0;
        bool selectionTrigger = false;
    };

    // What setInputs changed.
    struct Change {
        bool visibleRebuilt = false;
        bool selectionChanged = false;
    };

    static QString rowId(const KeywordRankDisplayRow &row) { return row.keyword() + u':' + row.country(); }

    // A row passes the search (case-insensitive, untrimmed) and the filter (inclusive ranges,
    // minimum competitor count).
    static bool passes(const KeywordRankDisplayRow &row, const QString &lowerQuery, const FilterState &filter);
    // Compares two rows by a sort column: < 0 when a comes first.
    static int compare(const KeywordRankDisplayRow &a, const KeywordRankDisplayRow &b, int column, bool ascending);
    static int bucketOf(int rank); // -1 for unranked

    Change setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_in; }

    int visibleCount() const { return int(m_visible.size()); }
    const KeywordRankDisplayRow &visibleRow(int i) const { return m_in.rows[m_visible[size_t(i)]]; }
    const std::vector<int> &visibleIndices() const { return m_visible; }
    bool isPinned(const QString &keyword) const { return m_allPinned.contains(keyword); }
    bool hasPins() const { return !m_allPinned.isEmpty(); }

    std::optional<int> sortColumn() const { return m_sortColumn; }
    bool ascending() const { return m_ascending; }
    // A click on a column header: flips the direction of the current column, else sorts by the
    // new column ascending. Re-sorts without filtering again.
    void onSort(int column);

    bool selectionMode() const { return m_selectionMode; }
    const QSet<QString> &selectedIds() const { return m_selected; }
    bool isSelected(const KeywordRankDisplayRow &row) const { return m_selected.contains(rowId(row)); }
    void enterSelectionMode() { m_selectionMode = true; }
    // Escape: leaves selection mode and clears the selection; false (not consumed) outside it.
    bool escape();
    // The view state of a new table: no sort column, no selection, selection mode off; the
    // visible rows back in input order (pins first).
    void resetView();
    // A tap on a row in selection mode toggles it; false outside selection mode.
    bool toggleRow(int visibleIndex);
    // The select-all box: clears when every visible row is selected, else selects them all.
    void selectAllTap();
    // Checked, partly or not.
    enum class SelectAllLook { none, some, all };
    SelectAllLook selectAllLook() const;

    KeywordContextMenuPlan contextMenuFor(int visibleIndex) const;
    const KeywordFooterCounts &footer() const { return m_footer; }

    // Replaces one row in place (same keyword and country) without filtering again; false when
    // there is none. The rows list keeps its generation.
    bool replaceRowInPlace(const KeywordRankDisplayRow &row, int *visibleIndex = nullptr);

private:
    void rebuildVisible();
    void sortVisible();
    void recount();

    Inputs m_in;
    bool m_hasInputs = false;
    QString m_lowerQuery;
    QSet<QString> m_allPinned;
    std::vector<int> m_visible;
    std::optional<int> m_sortColumn;
    bool m_ascending = true;
    QSet<QString> m_selected;
    bool m_selectionMode = false;
    KeywordFooterCounts m_footer;
};
