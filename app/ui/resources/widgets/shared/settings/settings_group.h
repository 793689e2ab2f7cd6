#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

// A rounded card that stacks its rows at full width, with hairline dividers between
// consecutive rows (none before the first or after the last).
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(QList<QWidget *> children = {}, QWidget *parent = nullptr);

    void addRow(QWidget *child);
    // Shows these rows, in this order, in place of the ones it held; rows left out are taken out
    // of the card (their owner deletes them).
    void setRows(const QList<QWidget *> &rows);
    QList<QWidget *> rows() const { return m_rows; }
    // The dividers' lines in the card's coordinates.
    QList<QLineF> dividerLines() const;
    static constexpr qreal cornerRadius = 12;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> m_rows;
    QVBoxLayout *m_column;
};
