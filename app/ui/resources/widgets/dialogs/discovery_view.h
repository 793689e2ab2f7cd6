#pragma once

#include "resources/widgets/dialogs/discovery_run.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class KeywordDiscoveryDialog;
class LiquidGlassPillButton;
class QLabel;
class RefreshPanel;
class QStackedWidget;

// The discovery's items as rows of the result table; one row changes at a time.
class DiscoveryTableModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit DiscoveryTableModel(DiscoveryRun *run, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    DiscoveryRun *run() const { return m_run; }

private:
    DiscoveryRun *m_run;
};

// Paints a result row: status mark, flag, keyword, popularity and difficulty bars, rank.
class DiscoveryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The rank column of a row rectangle (where a failed row's retry mark sits).
    static QRect rankRect(const QRect &row, Qt::LayoutDirection direction);
};

// The body of the keyword discovery dialog.
class DiscoveryView : public QWidget {
    Q_OBJECT
public:
    DiscoveryView(KeywordDiscoveryDialog *dialog, DiscoveryRun *run);

    // Where the list scrolls for the current row, or nothing when it stays.
    static std::optional<int> scrollTarget(int currentIndex, int offset, int viewportHeight, int maxOffset);
    // The discovery CSV text of the finished items (nothing when there are none), and its row count.
    static std::optional<QString> exportCsv(const DiscoveryRun &run, int *rows = nullptr);

    QCoro::Task<void> importItems(QList<int> indexes);
    QCoro::Task<void> exportToFile();
    QListView *table() const { return m_table; }
    void clickRow(int index, bool onRank = false);

private:
    void refresh();
    void scrollToCurrent();

    QPointer<KeywordDiscoveryDialog> m_dialog;
    DiscoveryRun *m_run;
    DiscoveryTableModel *m_model;
    LiquidGlassPillButton *m_pause;
    LiquidGlassPillButton *m_stop;
    QWidget *m_close;
    RefreshPanel *m_progress;
    QWidget *m_info;
    QLabel *m_limited;
    QStackedWidget *m_body;
    QLabel *m_message;
    QListView *m_table;
    QLabel *m_selectedCount;
    QWidget *m_export;
    LiquidGlassPillButton *m_importSelected;
    LiquidGlassPillButton *m_importAll;
    bool m_importing = false;
};
