/*
 * Joins a header, a list of rows and a footer into one table that scrolls sideways when narrow.
 * setInputs fills the shared KeywordTableState and KeywordRowLook and resets the model when the
 * visible rows were rebuilt. Mouse events of header and rows go to KeywordTable, which finds the
 * column from the same spans the painting uses, then changes the state or calls a callback. State
 * changes must be followed by refreshChrome, which recomputes the columns and repaints all three
 * parts. The context menu runs as a detached coroutine on copies of what it needs.
 */
#include "resources/widgets/tables/keyword_table/keyword_table.h"

#include "resources/widgets/shared/dialog_placement.h"

#include "resources/widgets/pieces/frame_ticker.h"
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/shared/menus/keyword_context_menu.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/overlay_host.h"
#include "resources/widgets/shared/popups/relevance_slider_popup.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <cmath>

namespace {

// Select, pin and country have no title and give an empty key; the header draws marks of its own
// for them before it asks for a text.
QString headerKey(KeywordColumn c)
{
    switch (c) {
    case KeywordColumn::keyword: return QStringLiteral("table_keyword");
    case KeywordColumn::lastUpdate: return QStringLiteral("table_last_update");
    case KeywordColumn::rank: return QStringLiteral("table_rank");
    case KeywordColumn::status: return QStringLiteral("table_status");
    case KeywordColumn::change: return QStringLiteral("table_change");
    case KeywordColumn::popularity: return QStringLiteral("table_popularity");
    case KeywordColumn::difficulty: return QStringLiteral("table_difficulty");
    case KeywordColumn::relevance: return QStringLiteral("table_relevance");
    case KeywordColumn::competitors: return QStringLiteral("table_competitors");
    default: return {};
    }
}

// An empty key means no tooltip. Rank is the one column whose text depends on the store platform.
QString tooltipKey(KeywordColumn c, StorePlatform platform)
{
    switch (c) {
    case KeywordColumn::keyword: return QStringLiteral("tooltip_keyword");
    case KeywordColumn::lastUpdate: return QStringLiteral("tooltip_last_update");
    case KeywordColumn::rank:
        return platform == StorePlatform::android ? QStringLiteral("tooltip_rank_android") : QStringLiteral("tooltip_rank");
    case KeywordColumn::status: return QStringLiteral("tooltip_status");
    case KeywordColumn::change: return QStringLiteral("tooltip_change");
    case KeywordColumn::popularity: return QStringLiteral("tooltip_popularity");
    case KeywordColumn::difficulty: return QStringLiteral("tooltip_difficulty");
    case KeywordColumn::relevance: return QStringLiteral("tooltip_relevance");
    case KeywordColumn::competitors: return QStringLiteral("tooltip_competitors");
    default: return {};
    }
}


// The header's titles: 11 px semibold, spaced out.
QFont headerFont()
{
    // Used both to draw the titles and, in applyColumns, to measure the status title. A separate
    // font in either place would make the column too narrow or too wide for its text.
    QFont f = pieces::font(11, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return f;
}

// The kit's keyword context menu at the click position.
QCoro::Task<std::optional<QString>> themedContextMenu(QWidget *context, KeywordTable::MenuRequest request)
{
    KeywordContextMenuRequest kit;
    kit.multiRegion = request.multiRegion;
    kit.pinned = request.plan.pinned;
    kit.pinnedInRegion = request.plan.pinnedInRegion;
    kit.position = request.windowPosition;
    kit.region = request.region;
    kit.canRemove = request.canRemove;
    kit.showStats = request.showStats;
    // No bulk flag is set on the menu's request; the count carries it. A bulk plan goes out as at
    // least 2, even if it counts one keyword, and a plan for a single row as 1.
    kit.selectedCount = request.plan.bulk ? std::max(2, request.plan.selectedCount) : 1;
    co_return co_await showKeywordContextMenu(context, kit);
}

} // namespace

// --- Header ---------------------------------------------------------------------------------

class KeywordTableHeader : public QWidget {
public:
    explicit KeywordTableHeader(KeywordTable *table) : QWidget(table), m_table(table)
    {
        setFixedHeight(int(KeywordColumns::kHeaderHeight));
        // Needed for the hand cursor: without it moves arrive only while a button is down.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const KeywordTableState &s = m_table->state();
        // headerSpans and not columnSpans, because positions here are relative to the header,
        // whose left edge can differ from that of the rows.
        for (const KeywordColumnSpan &span : m_table->headerSpans()) {
            const QRectF cell = span.rect(0, height());
            if (span.column == KeywordColumn::select) {
                const auto look = s.selectAllLook();
                // The outline turns to the accent colour as soon as any id is selected, while the
                // fill and the mark follow selectAllLook.
                const QColor color = s.selectedIds().isEmpty() ? c.textMuted : c.accent;
                const QRectF box(cell.center().x() - 8, cell.center().y() - 8, 16, 16);
                p.setPen(QPen(color, 1.5));
                p.setBrush(look == KeywordTableState::SelectAllLook::none ? QColor(Qt::transparent) : color);
                p.drawRoundedRect(box, 3.5, 3.5);
                p.setFont(pieces::font(12, QFont::Bold));
                p.setPen(c.textOnColor);
                if (look == KeywordTableState::SelectAllLook::all) p.drawText(box, Qt::AlignCenter, QStringLiteral("✓"));
                if (look == KeywordTableState::SelectAllLook::some) p.drawText(box, Qt::AlignCenter, QStringLiteral("–"));
                continue;
            }
            if (span.column == KeywordColumn::pin) {
                paintKitIcon(p, KitIcon::pinFilled, QRectF(cell.center() - QPointF(5.5, 5.5), QSizeF(11, 11)), c.textMuted);
                continue;
            }
            if (span.column == KeywordColumn::country) {
                p.setFont(pieces::font(13));
                p.setPen(c.textSecondary);
                p.drawText(cell, Qt::AlignCenter, QStringLiteral("🌐"));
                continue;
            }
            // The texts as translated: no change of case.
            const QString text = span.column == KeywordColumn::status ? KeywordColumns::statusHeader(translate(headerKey(span.column)))
                                                                      : translate(headerKey(span.column));
            p.setFont(headerFont());
            p.setPen(c.textSecondary);
            // On the sort column an arrow at 10 px follows the text, 4 px after it.
            const int sortId = KeywordColumns::sortId(span.column);
            QString arrow;
            // The test for sortId >= 0 keeps columns that do not sort, whose id is -1, from ever
            // matching the state's sort column.
            if (sortId >= 0 && s.sortColumn() == sortId) arrow = s.ascending() ? QStringLiteral("↑") : QStringLiteral("↓");
            const QFont arrowFont = pieces::font(10, QFont::DemiBold);
            // Includes the 4 px gap before the arrow, and is 0 without an arrow so that the title
            // is then centred alone.
            const double arrowWidth = arrow.isEmpty() ? 0 : 4 + QFontMetricsF(arrowFont).horizontalAdvance(arrow);
            // The arrow's room is taken from the title, not added to the cell. In the 80 px rank
            // column a title has 66 px, less the arrow's width while the table is sorted by it.
            const QString elided = p.fontMetrics().elidedText(text, Qt::ElideRight, int(cell.width() - 14 - arrowWidth));
            const double textWidth = QFontMetricsF(p.font()).horizontalAdvance(elided);
            const double group = textWidth + arrowWidth;
            // The cells are already mirrored: the side is absolute.
            const bool leading = span.column == KeywordColumn::keyword || span.column == KeywordColumn::lastUpdate ||
                                 span.column == KeywordColumn::competitors;
            // Text and arrow are placed as one group: at the leading edge for the three columns
            // named above, centred for the others.
            const double left = leading ? (rtl ? cell.right() - group : cell.left()) : cell.center().x() - group / 2;
            // When mirrored the arrow stands to the left of the title, so the title starts after
            // the arrow and its gap.
            const double textLeft = rtl ? left + arrowWidth : left;
            p.drawText(QRectF(textLeft, cell.top(), textWidth + 1, cell.height()), Qt::AlignCenter, elided);
            if (!arrow.isEmpty()) {
                p.setFont(arrowFont);
                const double arrowLeft = rtl ? left : left + textWidth + 4;
                // arrowWidth contains the gap, which is taken off again to get the glyph's own
                // width.
                p.drawText(QRectF(arrowLeft, cell.top(), arrowWidth - 4 + 1, cell.height()), Qt::AlignCenter, arrow);
            }
        }
        p.setPen(QPen(c.border, 0.5));
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) return;
        const QList<KeywordColumnSpan> spans = m_table->headerSpans();
        const KeywordColumnSpan *span = KeywordColumns::at(spans, event->position().x());
        // The side paddings belong to no column, and a click there does nothing.
        if (!span) return;
        if (span->column == KeywordColumn::select) m_table->tapSelectAll();
        else if (KeywordColumns::sortId(span->column) >= 0) m_table->sortBy(KeywordColumns::sortId(span->column));
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QList<KeywordColumnSpan> spans = m_table->headerSpans();
        const KeywordColumnSpan *span = KeywordColumns::at(spans, event->position().x());
        // The same test as in mouseReleaseEvent, so the hand appears just where a left click acts.
        const bool clickable = span && (span->column == KeywordColumn::select || KeywordColumns::sortId(span->column) >= 0);
        setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const QList<KeywordColumnSpan> spans = m_table->headerSpans();
            const KeywordColumnSpan *span = KeywordColumns::at(spans, help->pos().x());
            const QString key = span ? tooltipKey(span->column, m_table->m_inputs.platform) : QString();
            // Hidden explicitly, or the text of the previous column would stay while the pointer
            // is over a place that has none.
            if (key.isEmpty()) QToolTip::hideText();
            else QToolTip::showText(help->globalPos(), translate(key), this);
            return true;
        }
        return QWidget::event(event);
    }

private:
    KeywordTable *m_table;
};

// --- Footer ---------------------------------------------------------------------------------

class KeywordTableFooter : public QWidget {
public:
    explicit KeywordTableFooter(KeywordTable *table) : QWidget(table), m_table(table) { setFixedHeight(28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setPen(QPen(c.border, 0.5));
        p.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The distance from the leading edge, in both layout directions. put draws a text there
        // and moves x past it, so the order of the calls is the order on screen.
        double x = 16;
        auto put = [&](const QString &text, const QColor &color, QFont::Weight weight) {
            p.setFont(pieces::font(11, weight));
            p.setPen(color);
            const double w = p.fontMetrics().horizontalAdvance(text);
            // Mirrors one text: at width 900, a 50 px text at x 16 starts at 900 - 16 - 50 = 834.
            const double left = rtl ? width() - x - w : x;
            p.drawText(QRectF(left, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
            x += w;
        };
        auto gap = [&](double w) { x += w; };
        const KeywordTableState &s = m_table->state();
        const KeywordFooterCounts &f = s.footer();
        // The selected count leads the line only in selection mode and with at least one id
        // selected; otherwise the totals start at the edge.
        if (s.selectionMode() && !s.selectedIds().isEmpty()) {
            put(translate(QStringLiteral("selected_count")).replace(QStringLiteral("{count}"),
                                                                    formatCount(s.selectedIds().size())),
                c.accent, QFont::DemiBold);
            gap(12);
            put(QStringLiteral("·"), c.textMuted, QFont::Normal);
            gap(12);
        }
        put(formatCount(f.total), c.accent, QFont::DemiBold);
        put(QStringLiteral(" ") + translate(QStringLiteral("stat_keywords")), c.textTertiary, QFont::Normal);
        gap(4);
        put(QStringLiteral("·"), c.textMuted, QFont::Normal);
        gap(4);
        put(formatCount(f.ranked), c.accent, QFont::DemiBold);
        put(QStringLiteral(" ") + translate(QStringLiteral("stat_ranked_lower")), c.textTertiary, QFont::Normal);
        gap(12);
        put(QStringLiteral("·"), c.textMuted, QFont::Normal);
        gap(12);
        // Labels, colours and the state's buckets share one index, so a new range needs an entry
        // in all three and a new loop limit.
        static const char *labels[] = {"#1", "#2", "#3", "#4", "#5", "6–10", "11–20", "21–50", "51–100", "100+"};
        const QColor colors[] = {c.green, c.green, c.green, c.green, c.green, c.green, c.yellow, c.yellow, c.orange, c.red};
        for (int i = 0; i < 10; ++i) {
            // Extra space between the five single ranks and the ranges that start with 6–10.
            if (i == 5) gap(8);
            put(QString::fromUtf8(labels[i]) + QStringLiteral(": "), c.textMuted, QFont::Normal);
            const int n = f.buckets[size_t(i)];
            // An empty bucket is muted and in normal weight, so the colours mark only ranges that
            // hold keywords.
            put(formatCount(n), n > 0 ? colors[i] : c.textMuted, n > 0 ? QFont::DemiBold : QFont::Normal);
            gap(8);
        }
    }

private:
    KeywordTable *m_table;
};

// --- Rows -----------------------------------------------------------------------------------

class KeywordRowsView : public QListView {
public:
    explicit KeywordRowsView(KeywordTable *table) : QListView(table), m_table(table)
    {
        // Lets the view measure one row for all, which holds because the delegate gives each row
        // the same height.
        setUniformItemSizes(true);
        // Selection lives in KeywordTableState, not in the view, so a second selection cannot
        // drift from it.
        setSelectionMode(QAbstractItemView::NoSelection);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Sideways scrolling belongs to the scroll area around the content, which moves header,
        // rows and footer together. It also keeps the rows' left edge at the viewport's 0, as the
        // hit tests expect.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setMouseTracking(true);
        setFrameShape(QFrame::NoFrame);
        // Keys stay with the table, whose keyPressEvent handles Escape.
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    }

protected:
    // Taken without calling QListView, so its own press handling does not run; the row acts on
    // release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid()) return;
        const QRect rect = visualRect(index);
        if (event->button() == Qt::RightButton) {
            // The menu needs window coordinates, while a left click is passed on relative to the
            // row's corner.
            m_table->rowSecondaryClicked(index.row(), viewport()->mapTo(window(), event->position().toPoint()));
        } else if (event->button() == Qt::LeftButton) {
            m_table->rowClicked(index.row(), event->position().toPoint() - rect.topLeft(), false);
        }
    }
    // Qt sends press, release, double-click and release, so rowClicked gets a plain click before
    // this call and another one after it.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid() || event->button() != Qt::LeftButton) return;
        m_table->rowClicked(index.row(), event->position().toPoint() - visualRect(index).topLeft(), true);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        const int row = index.isValid() ? index.row() : -1;
        const KeywordTable::Spot spot =
            index.isValid() ? m_table->spotAt(row, event->position().toPoint() - visualRect(index).topLeft())
                            : KeywordTable::Spot::none;
        const int relevanceRow = spot == KeywordTable::Spot::relevance ? row : -1;
        // Moves within the same spot cost no repaint; only a new row or entering or leaving a
        // relevance cell does.
        if (row != m_table->m_look.hoveredRow || relevanceRow != m_table->m_look.hoveredRelevanceRow) {
            m_table->m_look.hoveredRow = row;
            m_table->m_look.hoveredRelevanceRow = relevanceRow;
            viewport()->update();
        }
        // The hand marks the parts of a row that act on a click. In selection mode spotAt gives
        // none, so the arrow stays.
        viewport()->setCursor(spot == KeywordTable::Spot::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    void leaveEvent(QEvent *event) override
    {
        // Without this reset the last row would stay highlighted after the pointer has left the
        // list.
        m_table->m_look.hoveredRow = -1;
        m_table->m_look.hoveredRelevanceRow = -1;
        viewport()->update();
        QListView::leaveEvent(event);
    }
    bool viewportEvent(QEvent *event) override
    {
        // The scroll bar coming or going moves the columns: the header follows.
        if (event->type() == QEvent::Resize) m_table->m_header->update();
        // Tooltip events for the rows reach the viewport, hence their handling here and not in
        // event().
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const QModelIndex index = indexAt(help->pos());
            const QString tip =
                index.isValid() ? m_table->tooltipAt(index.row(), help->pos() - visualRect(index).topLeft()) : QString();
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, viewport());
            return true;
        }
        return QListView::viewportEvent(event);
    }

private:
    KeywordTable *m_table;
};

// --- Table ----------------------------------------------------------------------------------

KeywordTable::KeywordTable(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The menu and the relevance editor are held as function objects; openMenu and rowClicked
    // reach them only through these members.
    m_contextMenu = themedContextMenu;
    m_relevanceEditor = [](QWidget *context, int value, QRect cell, std::function<void(int)> report) -> OverlayLayer * {
        // Note the swapped order: the member takes the value before the cell, showRelevanceSlider
        // the cell first.
        return showRelevanceSlider(context, cell, value, std::move(report));
    };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content grows with the table but not below its minimum width; under that the horizontal
    // bar appears.
    m_scroll->setWidgetResizable(true);
    // The rows scroll vertically by themselves, so header and footer stay in place.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_content->setMinimumWidth(int(KeywordColumns::kMinimumWidth));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new KeywordTableHeader(this);
    m_rows = new KeywordRowsView(this);
    m_footer = new KeywordTableFooter(this);
    // The constructors take the table as parent to learn whom to report to; here the three widgets
    // move into the scrolled content.
    m_header->setParent(m_content);
    m_rows->setParent(m_content);
    m_footer->setParent(m_content);
    column->addWidget(m_header);
    // The rows alone stretch; header and footer have fixed heights.
    column->addWidget(m_rows, 1);
    column->addWidget(m_footer);
    // Hands m_content, created without a parent, over to the scroll area, which deletes it.
    m_scroll->setWidget(m_content);

    // Model and delegate read m_state and m_look in place. After a change there the view must be
    // told, by a model reset or a repaint.
    m_model = new KeywordTableModel(&m_state, this);
    m_delegate = new KeywordRowDelegate(&m_state, &m_look, this);
    m_rows->setModel(m_model);
    m_rows->setItemDelegate(m_delegate);
    // Competitor pictures arrive later: the rows in view repaint, the model stays.
    connect(&ImageCache::instance(), &ImageCache::pictureChanged, m_rows->viewport(),
            [viewport = m_rows->viewport()] { viewport->update(); });
    // Another language may change the status column's width.
    connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, this, &KeywordTable::refreshChrome);
}

// The slider reports into this table: it goes with it.
KeywordTable::~KeywordTable() { closeRelevanceEditor(); }

// Does nothing when no editor is held, so it can be called before opening one, on hiding and on
// destruction alike.
void KeywordTable::closeRelevanceEditor()
{
    if (!m_relevanceLayer) return;
    // A slider layer is ended through its own close; any other kind of layer that the editor
    // function returned is taken off its host.
    if (auto *slider = qobject_cast<RelevanceSliderLayer *>(m_relevanceLayer.data())) slider->close();
    else m_relevanceLayer->removeFromHost();
    m_relevanceLayer = nullptr;
}

void KeywordTable::resetView()
{
    // The order matters: the editor is tied to a cell of the old view, and the model reads the
    // state, so the state must be reset before it.
    closeRelevanceEditor();
    m_state.resetView();
    m_model->resetFromState();
    refreshChrome();
}

QListView *KeywordTable::rowsView() const { return m_rows; }
QWidget *KeywordTable::header() const { return m_header; }
QWidget *KeywordTable::footer() const { return m_footer; }
// The bar has a range only when the content is wider than the area that shows it.
bool KeywordTable::scrollsSideways() const { return m_scroll->horizontalScrollBar()->maximum() > 0; }

QList<KeywordColumnSpan> KeywordTable::columnSpans() const
{
    // The rows paint across their viewport, which leaves out the vertical scroll bar.
    const int viewportWidth = m_rows->viewport()->width();
    // Until the viewport has a width, the table's own width stands in. The spans count from the
    // left edge of the viewport, as the positions in a row do.
    return KeywordColumns::layout(viewportWidth > 0 ? viewportWidth : width(), m_look.columns,
                                  layoutDirection() == Qt::RightToLeft);
}

QList<KeywordColumnSpan> KeywordTable::headerSpans() const
{
    // The header spans the whole content; the rows' viewport starts after the scroll bar when
    // it stands on the left (right to left).
    QList<KeywordColumnSpan> spans = columnSpans();
    // Where the rows' viewport begins, seen from the header. It is 0 with the scroll bar on the
    // right; a 14 px bar on the left shifts each span by 14.
    const int offset = m_rows->viewport()->mapTo(m_content, QPoint(0, 0)).x() - m_header->x();
    for (KeywordColumnSpan &span : spans) span.left += offset;
    return spans;
}

void KeywordTable::setInputs(Inputs inputs, Callbacks callbacks)
{
    m_callbacks = std::move(callbacks);
    // Copied, since the fields are still read below and the original is moved into the state
    // further down.
    m_inputs = inputs;
    m_look.waiting = inputs.waitingKeywords;
    m_look.fetching = inputs.fetchingKeywords;
    m_look.failed = inputs.failedKeywords;
    // A failed rank offers a retry only if there is a handler to run it.
    m_look.hasRetry = bool(m_callbacks.onRefreshKeyword);
    // Editing needs both the permission and a handler. Clicks, hover and cursor of the relevance
    // cells all follow this one flag.
    m_look.canEditRelevance = inputs.canEdit && bool(m_callbacks.onRelevanceChanged);
    // Spinners of the pairs being checked turn with the shared frame clock.
    if (m_look.fetching.isEmpty()) FrameTicker::instance().unsubscribe(m_rows->viewport());
    else FrameTicker::instance().subscribe(m_rows->viewport());
    // Read before the model reset, which takes the list back to its top, and put back after it. If
    // the list became shorter, the scroll bar limits the value to its new range.
    const int scroll = m_rows->verticalScrollBar()->value();
    const KeywordTableState::Change change = m_state.setInputs(std::move(inputs));
    // Must follow m_state.setInputs, because the pin and selection columns depend on what the
    // state then answers.
    applyColumns();
    // When the visible rows were not rebuilt the model stays as it is, and the repaint below is
    // enough to show new badges and spinners.
    if (change.visibleRebuilt) {
        m_model->resetFromState();
        m_rows->verticalScrollBar()->setValue(scroll);
    }
    refreshChrome();
}

void KeywordTable::applyColumns()
{
    KeywordColumnOptions o;
    o.selection = m_state.selectionMode();
    o.pins = m_state.hasPins();
    o.country = m_inputs.showCountryColumn;
    o.relevance = m_inputs.showRelevanceColumn;
    // A status title that is not cut to its initial is shown whole (beside the header's 14 px of
    // padding).
    const QString status = KeywordColumns::statusHeader(translate(headerKey(KeywordColumn::status)));
    // A title of 41.3 px gives 42 + 16 = 58 px, of which the header leaves 58 - 14 = 44 for the
    // text, so it is not elided. An initial of 8 px would need 24, and the usual 30 stays.
    o.statusWidth = std::max(KeywordColumns::fixedWidth(KeywordColumn::status),
                             std::ceil(QFontMetricsF(headerFont()).horizontalAdvance(status)) + 16);
    m_look.columns = o;
}

void KeywordTable::refreshChrome()
{
    // Selection mode and pins can add or remove a column, so the options are renewed before the
    // three parts repaint. The model is not touched: callers that change the rows tell it
    // themselves.
    applyColumns();
    m_header->update();
    m_footer->update();
    m_rows->viewport()->update();
}

void KeywordTable::enterSelectionMode()
{
    m_state.enterSelectionMode();
    // Brings in the checkbox column, as applyColumns asks the state for its mode.
    refreshChrome();
}

void KeywordTable::sortBy(int sortId)
{
    m_state.onSort(sortId);
    // Called after the state has sorted, since the model takes its rows from there.
    m_model->rowsReordered();
    refreshChrome();
}

void KeywordTable::tapSelectAll()
{
    m_state.selectAllTap();
    refreshChrome();
}

void KeywordTable::rowClicked(int visibleIndex, QPoint posInRow, bool doubleClick)
{
    // Checked before visibleRow is used, which needs an index within the visible rows.
    if (visibleIndex < 0 || visibleIndex >= m_state.visibleCount()) return;
    if (m_state.selectionMode()) {
        // Each click's release toggles; the double-click event itself adds nothing, so both
        // clicks of a double click toggle, as two single clicks would.
        if (!doubleClick) {
            m_state.toggleRow(visibleIndex);
            refreshChrome();
        }
        // In selection mode a click anywhere in the row is spent here; icons, relevance and retry
        // do not react.
        return;
    }
    const KeywordRankDisplayRow &row = m_state.visibleRow(visibleIndex);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QList<KeywordColumnSpan> spans = columnSpans();
    if (!doubleClick) {
        const KeywordColumnSpan *span = KeywordColumns::at(spans, posInRow.x());
        if (!span) return;
        if (span->column == KeywordColumn::competitors && !row.competitors().isEmpty()) {
            const int n = KeywordRowDelegate::shownIcons(row);
            // The top is 0 because posInRow counts from the row's own corner. Apart from that
            // these are the boxes the delegate paints.
            const QList<QRectF> boxes = KeywordRowDelegate::competitorIconRects(*span, n, 0, rtl);
            for (int i = 0; i < boxes.size(); ++i) {
                if (!boxes[i].contains(posInRow)) continue;
                // Boxes below n are icons and box n is the "more" button: with three icons shown,
                // boxes[3] opens the full list. A click in the 4 px between boxes hits none and
                // does nothing.
                if (i < n) {
                    if (m_callbacks.onCompetitorTap) m_callbacks.onCompetitorTap(row.competitors()[i].appId());
                } else if (m_callbacks.onShowAllCompetitors) {
                    m_callbacks.onShowAllCompetitors(row.keyword(), row.competitors(), horizontalOffsetOf(this));
                }
                return;
            }
        } else if (span->column == KeywordColumn::relevance && m_look.canEditRelevance) {
            // Copied for the report, which can come long after this row reference has ended.
            const QString keyword = row.keyword();
            const QString country = row.country();
            // The slider's cell is wanted in window coordinates: the row's corner is mapped from
            // the viewport to the window, and the cell is moved by that point.
            const QRect cell = span->rect(0, KeywordColumns::kRowHeight).toRect().translated(
                m_rows->viewport()->mapTo(window(), m_rows->visualRect(m_model->index(visibleIndex, 0)).topLeft()));
            QPointer<KeywordTable> self(this);
            auto report = [self, keyword, country](int v) {
                // The slider may report after the table is gone, hence the weak pointer. The
                // handler is looked up at that moment, so it is the one from the latest setInputs.
                if (self && self->m_callbacks.onRelevanceChanged) {
                    // Called through a copy, because the handler may lead to setInputs, which
                    // replaces m_callbacks while the call is still running.
                    auto callback = self->m_callbacks.onRelevanceChanged;
                    callback(keyword, country, v);
                }
            };
            // Only one editor is tracked, so the previous one is closed before its pointer is
            // overwritten.
            closeRelevanceEditor();
            m_relevanceLayer = m_relevanceEditor(this, row.relevance(), cell, report);
        } else if (span->column == KeywordColumn::rank && m_callbacks.onRefreshKeyword
                   && m_look.failed.contains(KeywordTableState::rowId(row))) {
            // Reached only for a rank listed as failed. The callback gets the keyword without its
            // country.
            m_callbacks.onRefreshKeyword(row.keyword());
        }
        return;
    }
    // A double click opens the statistics from any column of the row.
    if (m_callbacks.onShowStats) m_callbacks.onShowStats(row.keyword());
}

void KeywordTable::rowSecondaryClicked(int visibleIndex, QPoint windowPosition)
{
    // The mouse event returns at once, while the menu goes on waiting for its answer.
    spawnDetached(openMenu(visibleIndex, windowPosition));
}

QCoro::Task<void> KeywordTable::openMenu(int visibleIndex, QPoint windowPosition)
{
    QPointer<KeywordTable> self(this);
    if (visibleIndex < 0 || visibleIndex >= m_state.visibleCount()) co_return;
    MenuRequest request;
    // The plan is fixed when the menu opens, so the answer applies to the rows meant then, even if
    // the table's content changes while it is open.
    request.plan = m_state.contextMenuFor(visibleIndex);
    request.multiRegion = m_inputs.multiRegion;
    request.region = m_inputs.selectedCountry;
    request.windowPosition = windowPosition;
    // Statistics belong to one keyword and are not offered for a bulk plan.
    request.showStats = !request.plan.bulk;
    // Removal is offered only if the handler that would carry it out is set.
    request.canRemove = request.plan.bulk ? bool(m_callbacks.onBulkRemove) : bool(m_callbacks.onRemove);
    // Copied along with the region because the inputs may be replaced, or the table destroyed,
    // while the menu is open. Nothing after the co_await reads a member; keep it that way.
    const Callbacks callbacks = m_callbacks;
    const std::optional<QString> region = m_inputs.selectedCountry;
    const std::optional<QString> answer = co_await m_contextMenu(this, request);
    // Without an answer no callback runs.
    if (!answer) co_return;
    const KeywordContextMenuPlan &plan = request.plan;
    const QString &a = *answer;
    // The same answers lead to other handlers here: a bulk plan pins or unpins all its keywords
    // explicitly, a single one toggles. An answer whose handler is not set has no effect.
    if (plan.bulk) {
        if (a == u"remove" && callbacks.onBulkRemove) callbacks.onBulkRemove(plan.keywords, plan.rowIds);
        else if (a == u"remove_all" && callbacks.onBulkRemoveFromAll) callbacks.onBulkRemoveFromAll(plan.keywords);
        else if (a == u"pin" && callbacks.onBulkPin) callbacks.onBulkPin(plan.keywords, true);
        else if (a == u"unpin" && callbacks.onBulkPin) callbacks.onBulkPin(plan.keywords, false);
        co_return;
    }
    // Both pin answers of a pair run the same toggle. The country variants also need a selected
    // region, taken from the copy above.
    if (a == u"stats" && callbacks.onShowStats) callbacks.onShowStats(plan.keyword);
    else if (a == u"remove" && callbacks.onRemove) callbacks.onRemove(plan.keyword, plan.country);
    else if (a == u"remove_all" && callbacks.onRemoveFromAll) callbacks.onRemoveFromAll(plan.keyword);
    else if ((a == u"pin" || a == u"unpin") && callbacks.onTogglePin) callbacks.onTogglePin(plan.keyword);
    else if ((a == u"pin_country" || a == u"unpin_country") && region && callbacks.onTogglePinForCountry)
        callbacks.onTogglePinForCountry(plan.keyword, *region);
}

void KeywordTable::keyPressEvent(QKeyEvent *event)
{
    // escape tells whether the state used the key. If not, the event is ignored and goes on to the
    // parent widget.
    if (event->key() == Qt::Key_Escape && m_state.escape()) {
        event->accept();
        refreshChrome();
        return;
    }
    event->ignore();
}

void KeywordTable::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Escape then works at once, without a click into the table first.
    setFocus(Qt::OtherFocusReason);
}

void KeywordTable::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A window minimized keeps its slider; a table taken off the screen closes it.
    if (!event->spontaneous()) closeRelevanceEditor();
}

// Names what a single click at this place would act on, for the cursor, the relevance hover and
// the tooltips. It must follow the same conditions as rowClicked; in selection mode it gives none,
// as a click then toggles the whole row.
KeywordTable::Spot KeywordTable::spotAt(int visibleIndex, QPoint posInRow) const
{
    if (visibleIndex < 0 || visibleIndex >= m_state.visibleCount() || m_state.selectionMode()) return Spot::none;
    const QList<KeywordColumnSpan> spans = columnSpans();
    const KeywordColumnSpan *span = KeywordColumns::at(spans, posInRow.x());
    if (!span) return Spot::none;
    const KeywordRankDisplayRow &row = m_state.visibleRow(visibleIndex);
    if (span->column == KeywordColumn::relevance) return m_look.canEditRelevance ? Spot::relevance : Spot::none;
    if (span->column == KeywordColumn::rank)
        return m_look.hasRetry && m_look.failed.contains(KeywordTableState::rowId(row)) ? Spot::retry : Spot::none;
    if (span->column != KeywordColumn::competitors || row.competitors().isEmpty()) return Spot::none;
    // The same count and boxes as in the painting and in rowClicked, with the last box again the
    // "more" button.
    const int n = KeywordRowDelegate::shownIcons(row);
    const QList<QRectF> boxes =
        KeywordRowDelegate::competitorIconRects(*span, n, 0, layoutDirection() == Qt::RightToLeft);
    for (int i = 0; i < boxes.size(); ++i)
        if (boxes[i].contains(posInRow)) return i < n ? Spot::competitor : Spot::moreCompetitors;
    return Spot::none;
}

QString KeywordTable::tooltipAt(int visibleIndex, QPoint posInRow) const
{
    // Click spots come first. The status badge does not act on clicks, so spotAt does not know it
    // and it is looked for below.
    switch (spotAt(visibleIndex, posInRow)) {
    case Spot::competitor: return translate(QStringLiteral("tooltip_view_competitors"));
    case Spot::moreCompetitors: return translate(QStringLiteral("tooltip_explore_competitors"));
    case Spot::retry: return translate(QStringLiteral("tooltip_fetch_failed_retry"));
    case Spot::relevance:
    case Spot::none: break;
    }
    // Checked again, because none from spotAt can also mean a row number out of range.
    if (visibleIndex < 0 || visibleIndex >= m_state.visibleCount()) return {};
    const QList<KeywordColumnSpan> spans = columnSpans();
    const KeywordColumnSpan *span = KeywordColumns::at(spans, posInRow.x());
    if (!span || span->column != KeywordColumn::status) return {};
    const std::optional<pieces::StatusBadgeLook> badge = KeywordRowDelegate::statusBadge(m_state.visibleRow(visibleIndex));
    if (!badge) return {};
    const QRectF cell = span->rect(0, KeywordColumns::kRowHeight);
    // The text belongs to the badge alone, so the rest of the status cell shows no tooltip.
    return KeywordRowDelegate::statusBadgeRect(cell, *badge).contains(posInRow) ? badge->tooltip : QString();
}

void KeywordTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The spans are computed from the current width each time they are asked for, so a repaint is
    // enough to follow the new size.
    refreshChrome();
}
