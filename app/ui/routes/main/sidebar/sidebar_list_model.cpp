/*
 * Serves the sidebar's rows from one stored list and finds them by key, so callers can hold a key
 * while row numbers shift. New rows are compared by key, in order: the same sequence is updated
 * row by row, any other resets the model. The hidden key is only stored and announced; its row
 * stays in the list, so row numbers don't move.
 */
#include "routes/main/sidebar/sidebar_list_model.h"

#include "system/extensions/build_context_extension.h"
#include "utils/outside_text.h"

// --- Model ------------------------------------------------------------------------------------

QString SidebarListModel::shownName(const SidebarRow &row)
{
    switch (row.kind) {
    case SidebarRow::folder:
        return outside_text::forDisplay(row.folderValue.name());
    case SidebarRow::application:
        return outside_text::forDisplay(row.applicationValue.appName());
    default:
        return QString();
    }
}

int SidebarListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, which rowAt() turns into null.
    const SidebarRow *row = rowAt(index.row());
    if (!row) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        switch (row->kind) {
        case SidebarRow::header:
            return translate(categoryLabelKey(row->category));
        case SidebarRow::folder:
        case SidebarRow::application:
            return shownName(*row);
        case SidebarRow::endZone:
            return QString();
        }
    }
    if (role == Qt::UserRole) {
        return row->key();
    }
    return {};
}

int SidebarListModel::rowOfKey(const QString &key) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].key() == key) {
            return i;
        }
    }
    return -1;
}

void SidebarListModel::setRows(QList<SidebarRow> rows)
{
    // Order counts too: keys a, b becoming b, a reset the model.
    bool sameKeys = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameKeys && i < rows.size(); ++i) {
        sameKeys = rows[i].key() == m_rows[i].key();
    }
    if (!sameKeys) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows[i].sameLook(m_rows[i])) {
            m_rows[i] = std::move(rows[i]);
            const QModelIndex changed = index(int(i));
            emit dataChanged(changed, changed);
        } else {
            // The row looks the same, so no signal goes out, but clicks and menus read these
            // values and would otherwise act on old ones.
            m_rows[i].applicationValue = rows[i].applicationValue;
            m_rows[i].folderValue = rows[i].folderValue;
        }
    }
}

void SidebarListModel::setHiddenKey(const QString &key)
{
    if (m_hiddenKey == key) {
        return;
    }
    // Looked up before the key is replaced; -1 when no row was hidden.
    const int before = rowOfKey(m_hiddenKey);
    m_hiddenKey = key;
    const int now = rowOfKey(key);
    // A changed size hint needs the layout to be done again.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    for (int row : {before, now}) {
        if (row >= 0) {
            emit dataChanged(index(row), index(row));
        }
    }
}
