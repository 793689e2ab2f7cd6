/*
 * Turns the input rows into an ordered list of visible ones and keeps the selection and footer
 * counts beside it. The rows stay in m_in.rows; m_visible holds indices into them, so filtering,
 * pinning and sorting move integers and leave the rows in place. New inputs run through
 * rebuildVisible, sortVisible and recount in that order, while a header click enters at
 * sortVisible. The selection is kept by row id instead of index, so it survives a new sort or
 * filter.
 */
#include "resources/widgets/tables/keyword_table/keyword_table_state.h"

#include <algorithm>

namespace {
int cmpInt(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }
} // namespace

bool KeywordTableState::passes(const KeywordRankDisplayRow &row, const QString &lowerQuery, const FilterState &f)
{
    if (!lowerQuery.isEmpty() && !row.keyword().contains(lowerQuery, Qt::CaseInsensitive)) return false;
    auto inRange = [](int value, const FilterRange &range) { return value >= range.start() && value <= range.end(); };
    return inRange(row.popularity(), f.popularity()) && inRange(row.difficulty(), f.difficulty())
        && inRange(row.relevance(), f.relevance()) && row.competitorCount() >= f.minCompetitors();
}

int KeywordTableState::compare(const KeywordRankDisplayRow &a, const KeywordRankDisplayRow &b, int column,
                               bool ascending)
{
    if (column == KeywordSortColumn::lastUpdate) {
        const auto &ta = a.checkedAt();
        const auto &tb = b.checkedAt();
        if (!ta && !tb) return 0;
        if (!ta) return 1; // never checked: last in both directions
        if (!tb) return -1;
        const int c = ta->microsSinceEpoch() < tb->microsSinceEpoch() ? -1
                    : (ta->microsSinceEpoch() > tb->microsSinceEpoch() ? 1 : 0);
        return ascending ? c : -c;
    }
    int c = 0;
    switch (column) {
    case KeywordSortColumn::keyword: c = QString::compare(a.keyword(), b.keyword()); c = c < 0 ? -1 : (c > 0 ? 1 : 0); break;
    case KeywordSortColumn::rank: {
        // An unranked row counts as 999: ranks 0 and 7 compare as 999 and 7, so ascending puts 7
        // first and descending puts the unranked row first.
        const int ra = a.rank() < 1 ? 999 : a.rank();
        const int rb = b.rank() < 1 ? 999 : b.rank();
        c = cmpInt(ra, rb);
        break;
    }
    case KeywordSortColumn::change: c = cmpInt(a.change(), b.change()); break;
    case KeywordSortColumn::popularity: c = cmpInt(a.popularity(), b.popularity()); break;
    case KeywordSortColumn::difficulty: c = cmpInt(a.difficulty(), b.difficulty()); break;
    case KeywordSortColumn::relevance: c = cmpInt(a.relevance(), b.relevance()); break;
    case KeywordSortColumn::competitors: c = cmpInt(a.competitorCount(), b.competitorCount()); break;
    // A column without a case compares as equal, which leaves the rows in input order under the
    // stable sort.
    default: break;
    }
    return ascending ? c : -c;
}

// Ranks 1 to 5 get a bucket each (0 to 4), then the ranges widen: 7 gives 5, 100 gives 8 and 101
// gives 9. The results index KeywordFooterCounts::buckets, so both must change together.
int KeywordTableState::bucketOf(int rank)
{
    if (rank <= 0) return -1;
    if (rank <= 5) return rank - 1;
    if (rank <= 10) return 5;
    if (rank <= 20) return 6;
    if (rank <= 50) return 7;
    if (rank <= 100) return 8;
    return 9;
}

KeywordTableState::Change KeywordTableState::setInputs(Inputs inputs)
{
    Change change;
    const bool first = !m_hasInputs;
    // The flags here compare the new inputs with the stored ones, so they must be worked out
    // before m_in is overwritten. Rows that differ in number or order need a new rowsGeneration,
    // because m_visible would otherwise keep indices into the old list.
    const bool newRows = first || inputs.rowsGeneration != m_in.rowsGeneration;
    // Only the step from false to true counts. A trigger that stays true does not bring selection
    // mode back after escape().
    const bool rise = inputs.selectionTrigger && (first || !m_in.selectionTrigger);
    const bool refilter = newRows || inputs.searchQuery != m_in.searchQuery
                       || inputs.filterGeneration != m_in.filterGeneration
                       || inputs.pinsGeneration != m_in.pinsGeneration;
    m_in = std::move(inputs);
    m_hasInputs = true;
    // New rows drop the selection; a changed search, filter or pin set leaves it alone. This runs
    // before the trigger is handled, so new rows and a rising trigger in one call end in selection
    // mode with nothing selected.
    if (newRows && !first && (!m_selected.isEmpty() || m_selectionMode)) {
        m_selected.clear();
        m_selectionMode = false;
        change.selectionChanged = true;
    }
    if (rise && !m_selectionMode) {
        m_selectionMode = true;
        change.selectionChanged = true;
    }
    if (refilter) {
        rebuildVisible();
        change.visibleRebuilt = true;
    }
    return change;
}

void KeywordTableState::rebuildVisible()
{
    m_lowerQuery = m_in.searchQuery.toLower();
    // Ordering and isPinned() treat both kinds of pin alike; contextMenuFor() still reads the two
    // sets separately.
    m_allPinned = m_in.pinnedKeywords;
    m_allPinned.unite(m_in.countryPinnedKeywords);
    m_visible.clear();
    m_visible.reserve(size_t(m_in.rows.size()));
    const FilterState &f = m_in.filterState;
    for (int i = 0; i < int(m_in.rows.size()); ++i)
        if (passes(m_in.rows[i], m_lowerQuery, f)) m_visible.push_back(i);
    sortVisible();
}

void KeywordTableState::sortVisible()
{
    const QList<KeywordRankDisplayRow> &rows = m_in.rows;
    auto pinnedEnd = m_visible.begin();
    // Pinned rows move to the front and both parts keep their order: with indices 0, 1, 2, 3 and
    // row 2 pinned, the list becomes 2, 0, 1, 3 and pinnedEnd points at 0. Without pins the first
    // part is empty.
    if (!m_allPinned.isEmpty())
        pinnedEnd = std::stable_partition(m_visible.begin(), m_visible.end(),
                                          [&](int i) { return m_allPinned.contains(rows[i].keyword()); });
    if (m_sortColumn) {
        const int column = *m_sortColumn;
        const bool asc = m_ascending;
        auto less = [&](int x, int y) { return compare(rows[x], rows[y], column, asc) < 0; };
        // Each part is sorted by itself, so no column or direction can move a pinned row below an
        // unpinned one. Ties keep their input order.
        std::stable_sort(m_visible.begin(), pinnedEnd, less);
        std::stable_sort(pinnedEnd, m_visible.end(), less);
    }
    recount();
}

void KeywordTableState::recount()
{
    KeywordFooterCounts counts;
    counts.total = int(m_visible.size());
    for (int i : m_visible) {
        const int rank = m_in.rows[i].rank();
        if (rank > 0) ++counts.ranked;
        // Every positive rank has a bucket, so the buckets add up to ranked; unranked rows count
        // in total alone.
        const int b = bucketOf(rank);
        if (b >= 0) ++counts.buckets[size_t(b)];
    }
    m_footer = counts;
}

void KeywordTableState::onSort(int column)
{
    if (m_sortColumn == column) {
        m_ascending = !m_ascending;
    } else {
        m_sortColumn = column;
        m_ascending = true;
    }
    // Back to input order inside each part before sorting again, as a fresh visible list would be.
    std::sort(m_visible.begin(), m_visible.end());
    sortVisible();
}

void KeywordTableState::resetView()
{
    m_sortColumn.reset();
    m_ascending = true;
    m_selected.clear();
    m_selectionMode = false;
    if (m_hasInputs) rebuildVisible();
}

bool KeywordTableState::escape()
{
    if (!m_selectionMode) return false;
    m_selected.clear();
    m_selectionMode = false;
    return true;
}

bool KeywordTableState::toggleRow(int visibleIndex)
{
    if (!m_selectionMode || visibleIndex < 0 || visibleIndex >= visibleCount()) return false;
    const QString id = rowId(visibleRow(visibleIndex));
    if (m_selected.contains(id)) m_selected.remove(id);
    else m_selected.insert(id);
    return true;
}

void KeywordTableState::selectAllTap()
{
    if (m_selected.size() == qsizetype(m_visible.size())) {
        m_selected.clear();
        return;
    }
    // Adds to the set, so ids selected earlier and now hidden by a filter stay selected.
    for (int i : m_visible) m_selected.insert(rowId(m_in.rows[i]));
}

KeywordTableState::SelectAllLook KeywordTableState::selectAllLook() const
{
    if (m_selected.size() == qsizetype(m_visible.size())) return SelectAllLook::all;
    return m_selected.isEmpty() ? SelectAllLook::none : SelectAllLook::some;
}

KeywordContextMenuPlan KeywordTableState::contextMenuFor(int visibleIndex) const
{
    KeywordContextMenuPlan plan;
    // An index outside the visible rows gives the default plan, with bulk off and an empty
    // keyword.
    if (visibleIndex < 0 || visibleIndex >= visibleCount()) return plan;
    const KeywordRankDisplayRow &row = visibleRow(visibleIndex);
    const QString id = rowId(row);
    // The bulk menu needs the clicked row to be part of a selection of two or more. A click on an
    // unselected row gets the single-row plan even in selection mode.
    if (m_selectionMode && m_selected.contains(id) && m_selected.size() > 1) {
        plan.bulk = true;
        plan.rowIds = m_selected;
        // The keywords come from the selected rows themselves: a keyword may hold ":" too.
        for (const KeywordRankDisplayRow &selected : m_in.rows)
            if (m_selected.contains(rowId(selected))) plan.keywords.insert(selected.keyword());
        plan.pinned = std::all_of(plan.keywords.begin(), plan.keywords.end(),
                                  [&](const QString &k) { return m_in.pinnedKeywords.contains(k); });
        // Counts row ids, not keywords: one keyword selected in two countries gives 2 here but a
        // single entry in keywords.
        plan.selectedCount = int(m_selected.size());
        return plan;
    }
    plan.keyword = row.keyword();
    plan.country = row.country();
    plan.pinned = m_in.pinnedKeywords.contains(row.keyword());
    plan.pinnedInRegion = m_in.countryPinnedKeywords.contains(row.keyword());
    return plan;
}

bool KeywordTableState::replaceRowInPlace(const KeywordRankDisplayRow &row, int *visibleIndex)
{
    for (int i = 0; i < int(m_in.rows.size()); ++i) {
        const KeywordRankDisplayRow &old = m_in.rows[i];
        if (old.keyword() != row.keyword() || old.country() != row.country()) continue;
        m_in.rows[i] = row;
        // The position is -1 when the row is filtered out, and is left untouched when no row
        // matches.
        if (visibleIndex) {
            *visibleIndex = -1;
            for (int v = 0; v < visibleCount(); ++v)
                if (m_visible[size_t(v)] == i) *visibleIndex = v;
        }
        // The rank may have changed, so the footer is counted again; visibility and order stay as
        // they were until the next rebuild or sort. setInputs stores the caller's list whatever
        // its generation, so the replacement lasts no longer than the next call.
        recount();
        return true;
    }
    return false;
}
