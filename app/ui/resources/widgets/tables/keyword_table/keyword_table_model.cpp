/*
 * Serves the rows of a KeywordTableState to Qt item views without copying them: a model row is a
 * position in the state's visible list and a column is a KeywordColumn value. The state is neither
 * owned nor watched, so it must outlive the model, and whoever changes it must then call the
 * matching notifier here. Until that call, views go on working with the old row count.
 */
#include "resources/widgets/tables/keyword_table/keyword_table_model.h"

KeywordTableModel::KeywordTableModel(const KeywordTableState *state, QObject *parent)
    : QAbstractTableModel(parent), m_state(state)
{
}

int KeywordTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_state->visibleCount();
}

int KeywordTableModel::columnCount(const QModelIndex &parent) const
{
    // Takes competitors as the highest KeywordColumn value; a column numbered above it would not
    // be shown.
    return parent.isValid() ? 0 : int(KeywordColumn::competitors) + 1;
}

QVariant KeywordTableModel::data(const QModelIndex &index, int role) const
{
    // The row check covers indexes a view still holds after the visible list has shrunk.
    if (!index.isValid() || index.row() >= m_state->visibleCount()) return {};
    if (role == RowIndexRole) return index.row();
    if (role != Qt::DisplayRole) return {};
    const KeywordRankDisplayRow &row = m_state->visibleRow(index.row());
    switch (KeywordColumn(index.column())) {
    case KeywordColumn::select: return m_state->isSelected(row);
    case KeywordColumn::pin: return m_state->isPinned(row.keyword());
    case KeywordColumn::country: return row.country();
    case KeywordColumn::keyword: return row.keyword();
    case KeywordColumn::lastUpdate: return row.checkedAt() ? QVariant(row.checkedAt()->toIso8601()) : QVariant();
    case KeywordColumn::rank: return row.rank();
    case KeywordColumn::status: return row.isNewEntry() ? QStringLiteral("new") : (row.isDropped() ? QStringLiteral("out") : QString());
    case KeywordColumn::change: return row.change();
    case KeywordColumn::popularity: return row.popularity();
    case KeywordColumn::difficulty: return row.difficulty();
    case KeywordColumn::relevance: return row.relevance();
    case KeywordColumn::competitors: return row.competitorCount();
    }
    return {};
}

void KeywordTableModel::resetFromState()
{
    beginResetModel();
    endResetModel();
}

void KeywordTableModel::rowsReordered()
{
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void KeywordTableModel::rowChanged(int visibleIndex)
{
    if (visibleIndex < 0 || visibleIndex >= rowCount()) return;
    // dataChanged takes inclusive corners, hence the last column rather than the count.
    emit dataChanged(index(visibleIndex, 0), index(visibleIndex, columnCount() - 1));
}
