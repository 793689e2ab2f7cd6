#pragma once

#include "routes/main/sidebar/sidebar_rows.h"

#include <QAbstractListModel>

// The rows of the sidebar list as a model; each row's value is under Qt::UserRole.
class SidebarListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<SidebarRow> &rows() const { return m_rows; }
    const SidebarRow *rowAt(int row) const { return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr; }
    int rowOfKey(const QString &key) const;
    // A folder's or an application's name as its row shows it (the display role):
    // outside_text::forDisplay's form.
    static QString shownName(const SidebarRow &row);
    // Takes the new rows: in place when the keys are the same (only changed rows repaint),
    // otherwise as a new list.
    void setRows(QList<SidebarRow> rows);
    // The row that is being dragged collapses to nothing.
    void setHiddenKey(const QString &key);
    const QString &hiddenKey() const { return m_hiddenKey; }

private:
    QList<SidebarRow> m_rows;
    QString m_hiddenKey;
};
