/*
 * Shows selection lists whose rows are plain TickRow values, and holds the helpers that keep a
 * list of ticked keys. TickListModel stores the rows and announces changes, TickListDelegate
 * paints a whole row from the single RowRole value, and TickListView turns mouse releases into
 * rowClicked. The view does not tick anything itself: a listener updates its keys, builds new rows
 * and hands them back to the model. Model signals and show or hide events both lead to
 * syncShimmer(), which takes frame ticks only while a visible list has placeholders.
 */
#include "resources/widgets/dialogs/tick_list.h"

#include "resources/widgets/dialogs/dialog_frame.h"
#include "resources/widgets/pieces/frame_ticker.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/pieces/skeletons.h"
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/shared/text_direction.h"
#include "resources/widgets/shared/thin_scroll_bars.h"

#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

TickListModel::TickListModel(QObject *parent) : QAbstractListModel(parent) {}

// The row count decides how the change is announced. Replacing 5 rows with 5 others emits one
// dataChanged for rows 0 to 4, so the view keeps its layout state; going from 5 to 6 resets the
// model. Replacing nothing with nothing emits no signal, as there is no valid index to name.
void TickListModel::setRows(QList<TickRow> rows)
{
    if (rows.size() == m_rows.size()) {
        m_rows = std::move(rows);
        if (!m_rows.isEmpty()) {
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        }
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// An index outside the list is ignored, so an update that comes after the list has shrunk does no
// harm. The dataChanged also makes the view check again whether placeholders are left.
void TickListModel::updateRow(int i, const TickRow &row)
{
    if (i < 0 || i >= m_rows.size()) {
        return;
    }
    m_rows[i] = row;
    emit dataChanged(index(i), index(i));
}

// The list is flat: a valid parent is a row, and rows have no children.
int TickListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant TickListModel::data(const QModelIndex &index, int role) const
{
    // An index kept from a longer list gets an empty value here, where at() would be out of range.
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const TickRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case RowRole:
        return QVariant::fromValue(row);
    case Qt::SizeHintRole:
        return QSize(0, row.height);
    default:
        return {};
    }
}

// The tick is placed by fractions of the inset square, so it scales with the box. For an 18 px box
// at 0,0 the square runs from 1 to 17, and the tick goes from (4.84, 9.32) down to (7.88, 12.2)
// and up to (13.32, 6.12).
void TickListDelegate::paintTickBox(QPainter *p, const QRectF &box, bool ticked, const QColor &color)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = box.adjusted(1, 1, -1, -1);
    if (ticked) {
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawRoundedRect(r, 4, 4);
        QPen pen(Qt::white, 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p->setPen(pen);
        QPainterPath tick;
        tick.moveTo(r.left() + r.width() * 0.24, r.top() + r.height() * 0.52);
        tick.lineTo(r.left() + r.width() * 0.43, r.top() + r.height() * 0.70);
        tick.lineTo(r.left() + r.width() * 0.77, r.top() + r.height() * 0.32);
        // drawPath() also fills open paths, and the brush still holds the box colour.
        p->setBrush(Qt::NoBrush);
        p->drawPath(tick);
    } else {
        p->setPen(QPen(color, 1.5));
        p->setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so half its 1.5 px width is taken off to keep the
        // stroke inside the square that a ticked box fills.
        p->drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
    p->restore();
}

// Unlike in paintTickBox(), the tick's fractions are taken from the full box, not from the inset
// shape.
void TickListDelegate::paintCheckCircle(QPainter *p, const QRectF &box, const QColor &color)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(color);
    p->drawEllipse(box.adjusted(1, 1, -1, -1));
    QPen pen(QColor(255, 255, 255, 230), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p->setPen(pen);
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.28, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.45, box.top() + box.height() * 0.68);
    tick.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.36);
    p->setBrush(Qt::NoBrush);
    p->drawPath(tick);
    p->restore();
}

// Lays the row out from both ends. x counts the pixels used from the leading edge, trailingWidth
// those used from the trailing edge, and the text gets what is left. In a 300 px row with only a
// tick box, x reaches 12 + 18 + 10 = 40 and the text gets 300 - 40 - 12 = 248 px. The order of the
// blocks is therefore the order on screen, and the text has to come last.
void TickListDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TickRow row = index.data(TickListModel::RowRole).value<TickRow>();
    const QRect r = option.rect;
    const bool rtl = option.direction == Qt::RightToLeft;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    if (row.kind == TickRow::Kind::heading) {
        p->setFont(pieces::font(12, QFont::DemiBold));
        p->setPen(dialog_look::textSecondary());
        const QRect textRect = r.adjusted(12, 0, -12, -6);
        // The side is already chosen for the direction; AlignAbsolute keeps Qt from mirroring it a
        // second time.
        drawDirectedText(p, textRect, Qt::AlignBottom | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute, row.text);
        p->restore();
        return;
    }

    const bool hovered = (option.state & QStyle::State_MouseOver) && row.enabled && row.mark != TickRow::Mark::locked;
    // Stays invalid when no case applies, and then no background is painted. Hover wins over the
    // tint of a ticked row, and the tint wins over the stripe.
    QColor background;
    if (hovered && row.quietHover) {
        background = dialog_look::stripe();
    } else if (hovered) {
        background = dialog_look::accent();
        background.setAlpha(20);
    } else if (row.tintTicked && row.ticked) {
        background = dialog_look::accent();
        background.setAlpha(18);
    } else if (row.striped) {
        background = dialog_look::stripe();
        // Half strength at rest leaves room for the hover: the same row under the mouse gets the
        // full stripe colour.
        if (row.quietHover) {
            background.setAlphaF(background.alphaF() / 2);
        }
    }
    if (background.isValid()) {
        p->setPen(Qt::NoPen);
        p->setBrush(background);
        p->drawRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), 8, 8);
    }

    const bool dim = !row.enabled || row.mark == TickRow::Mark::locked;
    int x = 12;
    // Hands out the next width pixels from the leading edge and moves x past them; gaps are added
    // by the caller. QRect::right() is the last pixel inside, hence the + 1: in a row 300 px wide
    // starting at 0, x = 12 and width = 18 give pixels 12 to 29, or 270 to 287 when mirrored, with
    // 12 px free outside both.
    auto slot = [&](int width) {
        const QRect s = rtl ? QRect(r.right() - x - width + 1, r.top(), width, r.height())
                            : QRect(r.left() + x, r.top(), width, r.height());
        x += width;
        return s;
    };
    if (row.mark != TickRow::Mark::none) {
        const QRect s = slot(18);
        // center() rounds down for even heights, and the + 1 makes up for it: in a 40 px row it
        // gives 19, so the box runs from 11 to 29, around the true middle of 20.
        const QRectF box(s.left(), s.center().y() - 9 + 1, 18, 18);
        if (row.mark == TickRow::Mark::locked) {
            paintCheckCircle(p, box, dialog_look::textDisabled());
        } else if (row.mark == TickRow::Mark::radio) {
            if (row.ticked) {
                paintCheckCircle(p, box, dialog_look::accent());
            } else {
                p->setPen(QPen(dialog_look::textMuted(), 1.5));
                p->setBrush(Qt::NoBrush);
                // 1 px is the inset of the filled circle and 0.75 px half the pen, so ticked and
                // unticked radios have the same outer size.
                p->drawEllipse(box.adjusted(1.75, 1.75, -1.75, -1.75));
            }
        } else if (row.ticked) {
            paintTickBox(p, box, true, dialog_look::accent());
        } else {
            QColor c = dialog_look::textDisabled();
            if (row.enabled) {
                c = dialog_look::accent();
                c.setAlpha(100);
            }
            paintTickBox(p, box, false, c);
        }
        x += 10;
    }
    const QColor textColor = dim ? dialog_look::textDisabled() : dialog_look::textPrimary();
    // A fixed width is reserved even if the leading text is empty, so the texts after it line up
    // from row to row. Without one, the leading text takes its measured width plus a gap of 8.
    if (row.leadingWidth > 0) {
        p->setFont(pieces::font(13, QFont::Medium));
        p->setPen(dialog_look::textMuted());
        p->drawText(slot(row.leadingWidth), Qt::AlignVCenter | Qt::AlignHCenter, row.leading);
    } else if (!row.leading.isEmpty()) {
        p->setFont(pieces::font(15));
        const int w = p->fontMetrics().horizontalAdvance(row.leading) + 2;
        const QRect s = slot(w);
        p->setPen(textColor);
        p->drawText(s, Qt::AlignVCenter | Qt::AlignHCenter, row.leading);
        x += 8;
    }
    // With another kind of widget, or none, the cast gives null and the placeholders are painted
    // at phase 0.
    const auto *view = qobject_cast<const TickListView *>(option.widget);
    const double shimmer = view ? view->shimmerPhase() : 0;
    const skeleton::Shades shades = skeleton::shadesFor(CurrentTheme::instance().isDark());
    if (row.showIcon) {
        const QRect s = slot(row.iconSize);
        const QRectF iconBox(s.left(), s.center().y() - row.iconSize / 2.0 + 1, row.iconSize, row.iconSize);
        if (row.iconSkeleton) {
            skeleton::paintBox(*p, iconBox, 6, shimmer, shades);
        } else {
            pieces::AppIconLook look;
            look.iconUrl = row.iconUrl;
            look.platform = row.platform;
            pieces::paintAppIcon(*p, iconBox, look);
        }
        x += 10;
    }
    // Running total of what the trailing text and the badges take, not counting the 12 px margin.
    // A trailing text 30 px wide makes it 42; a 50 px badge then starts 54 px from the edge and
    // raises it to 98, with its gap of 6.
    int trailingWidth = 0;
    p->setFont(pieces::font(11));
    if (!row.trailing.isEmpty()) {
        // The extra 12 px become the gap to the next item, since the text is aligned to the outer
        // side of its rectangle.
        trailingWidth = p->fontMetrics().horizontalAdvance(row.trailing) + 12;
        const QRect t = rtl ? QRect(r.left() + 12, r.top(), trailingWidth, r.height())
                            : QRect(r.right() - 12 - trailingWidth + 1, r.top(), trailingWidth, r.height());
        p->setPen(dialog_look::textDisabled());
        p->drawText(t, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute, row.trailing);
    }
    // Badges from the trailing edge inwards, the last one outermost.
    for (qsizetype i = row.badges.size() - 1; i >= 0; --i) {
        const TickBadge &badge = row.badges.at(i);
        const int end = 12 + trailingWidth;
        const QRectF b = rtl ? QRectF(r.left() + end, r.top(), badge.width, r.height())
                             : QRectF(r.right() + 1 - end - badge.width, r.top(), badge.width, r.height());
        if (badge.kind == TickBadge::Kind::rank) {
            pieces::RankBadgeState state;
            state.rank = badge.rank;
            pieces::paintRankBadge(*p, b, state, false, 0);
        } else {
            pieces::paintCountryBadge(*p, b, badge.country, option.direction);
        }
        trailingWidth += badge.width + 6;
    }
    // Has to be set before the text is cut, because fontMetrics() measures with the painter's
    // current font, which is still the 11 px one here.
    p->setFont(pieces::font(13, row.ticked || row.mediumText || !row.subtext.isEmpty() ? QFont::Medium : QFont::Normal));
    // A row too narrow for its fixed parts leaves 0 for the text, not a negative width.
    const int available = std::max(0, r.width() - x - 12 - trailingWidth);
    const QRect textRect = slot(available);
    const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    p->setPen(textColor);
    const QString text = p->fontMetrics().elidedText(row.text, Qt::ElideRight, available);
    // A text placeholder takes the place of both the text and the subtext, and is cut to the space
    // there is.
    if (row.textSkeleton > 0) {
        const int w = std::min(row.textSkeleton, available);
        const int left = rtl ? textRect.right() - w + 1 : textRect.left();
        skeleton::paintBox(*p, QRectF(left, textRect.center().y() - 6.5, w, 13), 4, shimmer, shades);
    } else if (row.subtext.isEmpty()) {
        drawDirectedText(p, textRect, Qt::AlignVCenter | side, text);
    } else {
        // The two lines grow away from the middle. In a 40 px row mid is 19: the text sits at the
        // bottom of pixels 0 to 18, the subtext at the top of 21 to 38.
        const int mid = textRect.center().y();
        drawDirectedText(p, QRect(textRect.left(), textRect.top(), textRect.width(), mid - textRect.top()),
                         Qt::AlignBottom | side, text);
        p->setFont(pieces::font(11));
        p->setPen(dialog_look::textMuted());
        drawDirectedText(p, QRect(textRect.left(), mid + 2, textRect.width(), textRect.bottom() - mid - 2),
                         Qt::AlignTop | side, p->fontMetrics().elidedText(row.subtext, Qt::ElideRight, available));
    }
    p->restore();
}

// The height comes from the row, so headings and entries can differ within one list.
// contentHeight() adds up the same field and must stay in step with this.
QSize TickListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return QSize(100, index.data(TickListModel::RowRole).value<TickRow>().height);
}

TickListView::TickListView(QWidget *parent) : QListView(parent), m_model(new TickListModel(this))
{
    setModel(m_model);
    setItemDelegate(new TickListDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events come only while a button is held, and the cursor would not
    // follow the rows.
    setMouseTracking(true);
    // Ticks live in the rows, so Qt's own selection would be a second, conflicting state.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    useThinScrollBars(this);
    // Icons arrive later: repaint the rows when a picture has loaded.
    connect(&ImageCache::instance(), &ImageCache::pictureChanged, viewport(), qOverload<>(&QWidget::update));
    // Both signals are needed, as setRows() emits one or the other depending on the row count.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TickListView::syncShimmer);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TickListView::syncShimmer);
}

// The viewport still exists here, since child widgets are deleted later, in the QWidget
// destructor.
TickListView::~TickListView() { FrameTicker::instance().unsubscribe(viewport()); }

double TickListView::shimmerPhase() const
{
    const qint64 now = FrameTicker::instance().frameTime();
    // Before the shimmer has first started, the current time stands in for the start, which gives
    // the phase at zero elapsed time.
    return skeleton::phaseAt(now, m_shimmerStart.value_or(now));
}

// Compares the wanted state with the current one and acts only on a change, so repeated model
// signals do not subscribe the viewport twice.
void TickListView::syncShimmer()
{
    bool placeholders = false;
    for (const TickRow &row : m_model->rows()) {
        placeholders = placeholders || row.iconSkeleton || row.textSkeleton > 0;
    }
    const bool shimmer = placeholders && isVisible();
    if (shimmer == m_shimmering) {
        return;
    }
    m_shimmering = shimmer;
    FrameTicker &ticker = FrameTicker::instance();
    if (shimmer) {
        ticker.subscribe(viewport());
        // Set only the first time, so a shimmer that stops and resumes keeps counting from the
        // same start.
        if (!m_shimmerStart) {
            m_shimmerStart = ticker.frameTime();
        }
    } else {
        ticker.unsubscribe(viewport());
    }
}

void TickListView::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    // Rows set while the view was hidden did not start the shimmer, so it is checked again now.
    syncShimmer();
}

void TickListView::hideEvent(QHideEvent *event)
{
    QListView::hideEvent(event);
    // Hiding changes no row, so no model signal would end the frame ticks.
    syncShimmer();
}

// Stops adding as soon as the cap is reached, so long lists are not walked to the end. With a cap
// of 320, five 40 px rows give 200, while ten give 320 after the eighth. An empty list gives 0 for
// a positive cap.
int TickListView::contentHeight(int cap) const
{
    int total = 0;
    for (const TickRow &row : m_model->rows()) {
        total += row.height;
        if (total >= cap) {
            return cap;
        }
    }
    return total;
}

void TickListView::activateRow(int i)
{
    if (i < 0 || i >= m_model->rowCount()) {
        return;
    }
    const TickRow &row = m_model->row(i);
    if (row.kind != TickRow::Kind::entry || !row.enabled || row.mark == TickRow::Mark::locked) {
        return;
    }
    // Comes last because a listener may replace the rows, which would leave the row reference
    // above dangling.
    emit rowClicked(i);
}

void TickListView::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    bool clickable = false;
    if (index.isValid()) {
        const TickRow &row = m_model->row(index.row());
        // The same test as in activateRow(); the two must change together, or the hand would
        // appear over rows that ignore clicks.
        clickable = row.kind == TickRow::Kind::entry && row.enabled && row.mark != TickRow::Mark::locked;
    }
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// A click counts on release of the left button, for the row under the pointer at that moment.
void TickListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        activateRow(index.row());
    }
}

void TickListView::leaveEvent(QEvent *event)
{
    QListView::leaveEvent(event);
    // The delegate paints the hover itself, so the row the mouse has left needs a repaint to lose
    // it.
    viewport()->update();
}


void ticks::toggle(QStringList &ticked, const QString &key, bool locked)
{
    if (locked) {
        return;
    }
    // removeOne() reports whether the key was there, so one call both tests and unticks. Toggling
    // a in [a, b] gives [b], and toggling it again gives [b, a].
    if (!ticked.removeOne(key)) {
        ticked.append(key);
    }
}

// With b ticked, keys a, b, c and c locked, the result is [b, a]. A key that occurs twice is added
// once. The locked function is called for each key, so it must not be empty.
void ticks::tickAll(QStringList &ticked, const QStringList &keys, const std::function<bool(const QString &)> &locked)
{
    for (const QString &key : keys) {
        if (!locked(key) && !ticked.contains(key)) {
            ticked.append(key);
        }
    }
}

// Matches keywords exactly, case included. A repeated keyword gets a row for each occurrence, all
// with the same key. The second, fourth and further even rows are striped.
QList<TickRow> ticks::keywordRows(const QStringList &keywords, const QSet<QString> &existing, const QStringList &ticked)
{
    QList<TickRow> rows;
    for (int i = 0; i < keywords.size(); ++i) {
        const QString &keyword = keywords.at(i);
        const bool there = existing.contains(keyword);
        TickRow row;
        row.key = keyword;
        row.text = keyword;
        row.mark = there ? TickRow::Mark::locked : TickRow::Mark::box;
        row.ticked = ticked.contains(keyword);
        row.trailing = there ? translate(QStringLiteral("dialog_transfer_already_exists")) : QString();
        row.striped = (i % 2) == 1;
        row.quietHover = true;
        rows.append(row);
    }
    return rows;
}
