#pragma once

#include "data/store_platform.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

// A badge at the trailing end of a row: a rank in its colour band ("–" when not ranked) or a
// country's flag and short name.
struct TickBadge {
    enum class Kind { rank, country };
    Kind kind = Kind::rank;
    int rank = 0;
    QString country;
    int width = 50;
};

// One line of a selection list: a heading, or an entry with a tick box.
struct TickRow {
    enum class Kind { entry, heading };
    enum class Mark { box, locked, radio, none }; // tick box; filled check circle (already there); radio; nothing

    Kind kind = Kind::entry;
    QString key;      // what a click reports
    QString leading;  // shown before the text (a flag)
    int leadingWidth = 0; // > 0: the leading text centred in a box this wide
    QString text;
    QString subtext;  // a second, muted line under the text
    QString trailing; // dimmed text at the trailing end
    QList<TickBadge> badges; // at the trailing end, before the trailing text
    bool showIcon = false; // an app icon before the text
    QString iconUrl;
    int iconSize = 28;
    std::optional<StorePlatform> platform; // the store badge on the icon
    bool iconSkeleton = false; // a shimmering placeholder box in place of the icon
    int textSkeleton = 0;      // > 0: a shimmering placeholder bar of this width in place of the text
    Mark mark = Mark::box;
    bool ticked = false;
    bool enabled = true; // disabled rows are dimmed and ignore clicks
    bool striped = false;
    bool mediumText = false;  // the text in medium weight whether ticked or not
    bool tintTicked = false;  // a ticked row is tinted with the accent colour
    bool quietHover = false;  // hovered: the stripe colour; striped rows: a lighter stripe
    int height = 40;
};

// The rows of a selection list. Rows are replaced as a whole or changed one at a time; both keep
// the view's scroll position.
class TickListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };

    explicit TickListModel(QObject *parent = nullptr);

    void setRows(QList<TickRow> rows);
    const QList<TickRow> &rows() const { return m_rows; }
    const TickRow &row(int index) const { return m_rows.at(index); }
    // Changes one row in place (a single dataChanged).
    void updateRow(int index, const TickRow &row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<TickRow> m_rows;
};

// Paints a TickRow: stripes on odd rows, a hover tint, the mark, the leading text, the text cut
// with an ellipsis and the trailing text; mirrored in right-to-left layouts.
class TickListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static void paintTickBox(QPainter *painter, const QRectF &box, bool ticked, const QColor &color);
    static void paintCheckCircle(QPainter *painter, const QRectF &box, const QColor &color);
};

// A list view over a TickListModel: no frame, hover tracking, a pointing hand over clickable
// rows; a click on an enabled entry reports its index. While a row shows a placeholder, the view
// repaints with the shared frame clock so the placeholders shimmer.
class TickListView : public QListView {
    Q_OBJECT
public:
    explicit TickListView(QWidget *parent = nullptr);
    ~TickListView() override;
    TickListModel *tickModel() const { return m_model; }
    // The shimmer of the placeholders (0..1) at the current frame.
    double shimmerPhase() const;
    bool isShimmering() const { return m_shimmering; }
    // The height that shows every row, capped.
    int contentHeight(int cap) const;
    // Clicks the row (what a mouse click on it does).
    void activateRow(int index);

signals:
    void rowClicked(int index);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncShimmer();

    TickListModel *m_model;
    bool m_shimmering = false;
    std::optional<qint64> m_shimmerStart;
};

// The ticked keys of a list whose locked entries (already there) cannot be ticked, in the order
// they were ticked.
namespace ticks {
// Ticks or unticks one key; a locked one stays as it is.
void toggle(QStringList &ticked, const QString &key, bool locked);
// Ticks every key that is not locked, after the ones already ticked.
void tickAll(QStringList &ticked, const QStringList &keys, const std::function<bool(const QString &)> &locked);
// The striped rows of a keyword list: a keyword already there is locked and says so at its end.
QList<TickRow> keywordRows(const QStringList &keywords, const QSet<QString> &existing, const QStringList &ticked);
} // namespace ticks

Q_DECLARE_METATYPE(TickRow)
