#pragma once

#include "resources/widgets/tables/keyword_table/keyword_columns.h"
#include "resources/widgets/tables/keyword_table/keyword_table_state.h"

#include <QAbstractTableModel>

// The visible rows of a keyword table's state as a table model: one row per visible keyword row,
// one column per table column (KeywordColumn order); the display role gives the cell's text.
class KeywordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { RowIndexRole = Qt::UserRole + 1 };

    explicit KeywordTableModel(const KeywordTableState *state, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The state's visible list was rebuilt or re-sorted.
    void resetFromState();
    void rowsReordered();
    // One visible row changed in place.
    void rowChanged(int visibleIndex);

private:
    const KeywordTableState *m_state;
};
