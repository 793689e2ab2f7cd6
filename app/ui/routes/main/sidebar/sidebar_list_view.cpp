/*
 * Shows the sidebar's rows and turns mouse, keyboard and menu input into events for the bloc,
 * which owns the data; sync() then rebuilds the rows from it. A press on an application starts a
 * timer, and if the button is still down when it fires, startDrag() begins a drag. moveDrag() then
 * keeps the drop target and the opened lines current, and endDrag() sends at most one event. A
 * sync() during a drag waits until the drag ends. The menus are coroutines that work on their own
 * copy of a row and test what may have gone once the user has chosen.
 */
#include "routes/main/sidebar/sidebar_list_view.h"

#include "all_services.h"
#include "open_link.h"
#include "routes/main/main_bloc.h"
#include "routes/main/sidebar/sidebar_row_delegate.h"
#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/shared/thin_scroll_bars.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "utils/outside_text.h"
#include "utils/toast_service.h"
#include "utils/url_service.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

// --- View -------------------------------------------------------------------------------------

SidebarListView::Environment SidebarListView::Environment::fromServices()
{
    Environment env;
    env.canEdit = &AllServices::mayEdit;
    env.canDelete = &AllServices::mayDelete;
    // Either kind of refresh counts as busy, so a menu can't start a second one beside it.
    env.refreshBusy = [] { return AutoRefreshService::instance().isRunning || ManualRefreshService::instance().isRunning; };
    env.startRefresh = [](const Application &application) {
        spawnDetached(ManualRefreshService::instance().startRefresh(application));
    };
    env.openUrl = [](const QUrl &url) { openLink(url.toString()); };
    // Does nothing yet: a toast is shown with the view as an argument, so the constructor puts the
    // working function in.
    env.showSuccess = [](const QString &) {};
    return env;
}

SidebarListView::SidebarListView(MainBloc *bloc, QWidget *parent)
    : QListView(parent), m_bloc(bloc), m_model(new SidebarListModel(this)), m_env(Environment::fromServices()),
      m_menus(popupSidebarMenu())
{
    setObjectName(QStringLiteral("SidebarList"));
    setModel(m_model);
    setItemDelegate(new SidebarRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // The selected look comes from each row's own `selected` value, not from Qt's selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Heights differ between rows and change while lines open during a drag, so the view must ask
    // for each row's size.
    setUniformItemSizes(false);
    // Without tracking, moves with no button down would not arrive, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The ring goes around the tile of the row the keyboard is on.
    focus_ring::enable(this, {.box = [this] {
                                  // tileRect() is in viewport coordinates and the ring is drawn in
                                  // the view's, hence the translation. A keyboard key without a
                                  // row gives an empty tile and so an empty box.
                                  const QRect tile = tileRect(m_keyboardKey);
                                  return tile.isEmpty() ? QRectF() : QRectF(tile.adjusted(kSide, 0, -kSide, 0).translated(viewport()->pos()))
                                                                         .adjusted(0, 0.5, 0, -0.5);
                              },
                              .radius = 6,
                              .inside = true});
    // Scrolling moves the tile but not the ring, so the ring has to be told.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { focus_ring::follow(this); });
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(thinScrollBars() + QStringLiteral("QListView { background: transparent; border: none; }"));
    m_env.showSuccess = [this](const QString &message) {
        if (const std::shared_ptr<ToastService> toasts = AllServices::instance().toastService) {
            toasts->showSuccess(message, this);
        }
    };
    // One press can start at most one drag.
    m_pressTimer.setSingleShot(true);
    connect(&m_pressTimer, &QTimer::timeout, this, &SidebarListView::startDrag);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, viewport(), qOverload<>(&QWidget::update));
    connect(&ImageCache::instance(), &ImageCache::pictureChanged, viewport(), qOverload<>(&QWidget::update));
    // Runs from 0 to 1 as plain progress; applyLines() mixes each row's start and end values with
    // it.
    m_lineAnimation = new QVariantAnimation(this);
    m_lineAnimation->setStartValue(0.0);
    m_lineAnimation->setEndValue(1.0);
    connect(m_lineAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { applyLines(value.toDouble()); });
}

SidebarListView::~SidebarListView()
{
    // The drag image is a child of the window, not of this view, so it would stay on screen if the
    // view went away during a drag.
    if (m_dragLabel) {
        delete m_dragLabel;
    }
}

void SidebarListView::sync()
{
    if (!m_bloc) {
        return;
    }
    // New rows could reset the model under the pointer, so the request is only noted. However many
    // arrive during one drag, endDrag() answers them with a single sync.
    if (m_drag.active) {
        m_syncPending = true;
        return;
    }
    m_model->setRows(buildSidebarRows(m_bloc->applications(), m_bloc->folders, m_bloc->selectedApplicationId));
}

QRect SidebarListView::rowRect(const QString &key) const
{
    // In viewport coordinates, with any room for opened lines included; tileRect() leaves that
    // room out. An unknown key gives an empty rectangle.
    const int row = m_model->rowOfKey(key);
    return row < 0 ? QRect() : visualRect(m_model->index(row));
}

QUrl SidebarListView::storeLink(const Application &application)
{
    if (application.appId().isEmpty()) {
        return QUrl();
    }
    // The first listed country decides the storefront; an application with no countries gets "us".
    const QString country = application.countries().isEmpty() ? QStringLiteral("us") : application.countries().first();
    const QUrl url(application.platform().storeUrl(application.appId(), country), QUrl::StrictMode);
    static const QStringList hosts{QStringLiteral("apps.apple.com"), QStringLiteral("play.google.com")};
    // Only https addresses on exactly these two hosts pass. Anything else becomes an empty URL,
    // which the menu recognises with isValid() and then does nothing.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !hosts.contains(url.host())) {
        return QUrl();
    }
    return url;
}

QList<Folder> SidebarListView::foldersOf(const QString &category) const
{
    // Keeps the bloc's order; the list is empty when the bloc is gone.
    QList<Folder> list;
    if (m_bloc) {
        for (const Folder &folder : m_bloc->folders) {
            if (folder.category() == category) list.append(folder);
        }
    }
    return list;
}

SidebarListView::DropHover SidebarListView::hoverAt(const QPoint &pos, const QPoint &imageTopLeft) const
{
    DropHover hover;
    const QModelIndex index = indexAt(pos);
    const SidebarRow *row = m_model->rowAt(index.row());
    // Empty space and the dragged application's own collapsed row are no target: the hover keeps
    // its default values.
    if (!index.isValid() || !row || row->key() == m_model->hiddenKey()) {
        return hover;
    }
    const Application &dragged = m_drag.application;
    hover.key = row->key();
    switch (row->kind) {
    case SidebarRow::header:
        // A header takes the drop as a whole, and endDrag() turns it into the first place of the
        // category.
        hover.position = DropHover::inside;
        hover.accepted = m_env.canEdit() && researchRuleAllows(dragged.category(), row->category);
        break;
    case SidebarRow::folder:
        hover.position = DropHover::inside;
        // A folder takes applications of its own category only; the other rows ask
        // researchRuleAllows(), which is given both categories.
        hover.accepted = dragged.category() == row->category;
        break;
    case SidebarRow::application: {
        const QRect tile = tileRect(hover.key);
        if (tile.isEmpty()) {
            // Not laid out: the position stays as it was.
            return m_hover.key == hover.key ? m_hover : DropHover();
        }
        // The top of the dragged image decides, not the pointer. With a tile at 100 and 40 high,
        // an image top of 119 gives before and 120 gives after. A line opening above pushes the
        // tile down, which keeps the answer at before.
        hover.position = imageTopLeft.y() - tile.top() < tile.height() / 2.0 ? DropHover::before : DropHover::after;
        // The position stays set even when the drop is refused, because openLines() shows lines by
        // position alone.
        hover.accepted = dragged.id() != row->applicationValue.id() && researchRuleAllows(dragged.category(), row->category);
        break;
    }
    case SidebarRow::endZone:
        hover.position = DropHover::inside;
        hover.accepted = m_env.canEdit() && researchRuleAllows(dragged.category(), row->category);
        break;
    }
    return hover;
}

bool SidebarListView::showsCategoryButton(const QString &key) const
{
    // The button belongs to the header under the mouse and disappears during a drag, when the
    // header is a drop target instead.
    if (key.isEmpty() || key != m_hoveredKey || m_drag.active) {
        return false;
    }
    const SidebarRow *row = m_model->rowAt(m_model->rowOfKey(key));
    return row && row->kind == SidebarRow::header && m_env.canEdit();
}

QRect SidebarListView::tileRect(const QString &key) const
{
    const int row = m_model->rowOfKey(key);
    const SidebarRow *value = m_model->rowAt(row);
    if (!value) {
        return QRect();
    }
    QRect rect = visualRect(m_model->index(row));
    if (value->kind == SidebarRow::application && !rect.isEmpty()) {
        // Opened lines take their room inside the row's rectangle. With lines {1, 0} the top moves
        // down by lineRoom(1) and the bottom stays, so the tile itself keeps its height.
        const LineOpen lines = lineOpen(key);
        rect.adjust(0, lineRoom(lines.above), 0, -lineRoom(lines.below));
    }
    return rect;
}

QString SidebarListView::toolTipAt(const SidebarRow &row, const QPoint &pos) const
{
    // Each case takes its font and text area from the delegate, so that the width test at the end
    // measures the name in the font and space used for the row.
    const Qt::LayoutDirection dir = layoutDirection();
    QString name;
    QRectF text;
    QFont font;
    switch (row.kind) {
    case SidebarRow::header:
        font = SidebarRowDelegate::headerFont(this->font());
        name = translate(categoryLabelKey(row.category));
        text = SidebarRowDelegate::headerText(rowRect(row.key()), dir);
        break;
    case SidebarRow::folder:
        font = SidebarRowDelegate::nameFont(this->font());
        name = SidebarListModel::shownName(row);
        text = SidebarRowDelegate::folderText(rowRect(row.key()), row, dir, font);
        break;
    case SidebarRow::application: {
        const auto parts = SidebarRowDelegate::applicationParts(tileRect(row.key()), row, dir);
        // The platform mark is tested first, with 2 more pixels at each side and 4 above and
        // below, and has its tooltip whether or not the name fits.
        if (parts.platform.adjusted(-2, -4, 2, 4).contains(pos)) {
            return pieces::platformTooltip(row.applicationValue.platform());
        }
        // The selected state is passed along because it can change the font and with it the
        // measured width.
        font = SidebarRowDelegate::nameFont(this->font(), row.selected);
        name = SidebarListModel::shownName(row);
        text = parts.text;
        break;
    }
    case SidebarRow::endZone:
        return QString();
    }
    // Only a name cut short has a tooltip, with the whole name.
    return QFontMetrics(font).horizontalAdvance(name) > int(text.width()) ? outside_text::forToolTip(name) : QString();
}

void SidebarListView::openLines(const DropHover &hover)
{
    QHash<QString, LineOpen> targets;
    if (hover.position == DropHover::before || hover.position == DropHover::after) {
        // Lines follow the drag position alone: they also show over a row that refuses the drop.
        targets.insert(hover.key, hover.position == DropHover::before ? LineOpen{1, 0} : LineOpen{0, 1});
    } else if (hover.accepted && hover.key.startsWith(QLatin1String("e:"))) {
        // A drop inside a row opens no line except for keys with this prefix, and then only if the
        // drop is accepted.
        targets.insert(hover.key, LineOpen{0, 1});
    }
    // Starts from what is on screen now, not from the last target, so a change of hover halfway
    // through doesn't make the lines jump.
    m_linesFrom = m_lines;
    m_linesTo.clear();
    // Every open line first gets closed as its target; the loop below overwrites this for the row
    // that should open. If row a stands at 0.6 when the hover moves to row b, a runs from 0.6 to 0
    // while b runs from 0 to 1.
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it) {
        m_linesTo.insert(it.key(), LineOpen{});
    }
    for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
        m_linesTo.insert(it.key(), it.value());
        if (!m_linesFrom.contains(it.key())) {
            m_linesFrom.insert(it.key(), LineOpen{});
        }
    }
    m_lineAnimation->stop();
    // Without a duration the end state is applied at once and the animation isn't started.
    if (lineAnimationMs <= 0) {
        applyLines(1.0);
        return;
    }
    m_lineAnimation->setDuration(lineAnimationMs);
    m_lineAnimation->start();
}

void SidebarListView::applyLines(double progress)
{
    QHash<QString, LineOpen> lines;
    for (auto it = m_linesTo.cbegin(); it != m_linesTo.cend(); ++it) {
        const LineOpen from = m_linesFrom.value(it.key());
        const LineOpen to = it.value();
        // A linear mix: from 0.6 to 0 at progress 0.5 gives 0.3.
        const LineOpen now{from.above + (to.above - from.above) * progress, from.below + (to.below - from.below) * progress};
        // Closed rows are left out, so m_lines holds only rows with some opening, and a row
        // missing from it counts as closed.
        if (now.above > 0 || now.below > 0) {
            lines.insert(it.key(), now);
        }
    }
    // Saves a new layout on animation steps that change nothing.
    if (lines == m_lines) {
        return;
    }
    m_lines = std::move(lines);
    // The rows' heights changed: lay them out again.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void SidebarListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    const SidebarRow *row = m_model->rowAt(index.row());
    // Starts clean on each press. On empty space the key stays empty, so the release finds no row
    // to click.
    m_drag = Drag();
    m_drag.pressed = true;
    m_drag.pressPos = event->position().toPoint();
    if (row) {
        m_drag.key = row->key();
        if (row->kind == SidebarRow::application || row->kind == SidebarRow::folder) {
            // Set directly, because setKeyboardKey() would also scroll to the row and could shift
            // it under the pointer.
            m_keyboardKey = row->key();
        }
        // In all other cases the timer stays off and the press can only become a click.
        if (row->kind == SidebarRow::application && m_env.canEdit()) {
            m_drag.application = row->applicationValue;
            // Where in the tile the pointer took hold: a press at (50, 112) on a tile at (0, 100)
            // gives (50, 12). moveDrag() subtracts it so that the image stays under the same point
            // of the pointer.
            m_drag.grabOffset = m_drag.pressPos - tileRect(m_drag.key).topLeft();
            m_pressTimer.start(dragDelayMs);
        }
    }
    event->accept();
}

void SidebarListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_drag.active) {
        moveDrag(pos);
        event->accept();
        return;
    }
    // Before the timer fires, a move only updates hover and cursor; it neither starts nor cancels
    // the coming drag.
    const QModelIndex index = indexAt(pos);
    const SidebarRow *row = m_model->rowAt(index.row());
    const QString key = row ? row->key() : QString();
    // Repaints only when the mouse enters another row, not on every move within one.
    if (key != m_hoveredKey) {
        m_hoveredKey = key;
        viewport()->update();
    }
    const bool clickable = row && row->kind != SidebarRow::endZone;
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    event->accept();
}

void SidebarListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    // Stopped first, so that a short press can't turn into a drag after the button is up.
    m_pressTimer.stop();
    if (m_drag.active) {
        // Brings m_hover to the release point, since endDrag() drops on whatever m_hover holds.
        moveDrag(event->position().toPoint());
        endDrag(true);
        event->accept();
        return;
    }
    if (m_drag.pressed) {
        const QModelIndex index = indexAt(event->position().toPoint());
        const SidebarRow *row = m_model->rowAt(index.row());
        // It is a click only if the button comes up on the row it went down on; sliding to another
        // row gives nothing.
        if (row && row->key() == m_drag.key) {
            // A copy, because `row` points into the model and the event sent by click() may lead
            // to new rows.
            const SidebarRow copy = *row;
            m_drag = Drag();
            click(copy, event->position().toPoint());
        }
    }
    m_drag = Drag();
    event->accept();
}

void SidebarListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second click acts as a click of its own (folders open and close again).
    mousePressEvent(event);
}

void SidebarListView::leaveEvent(QEvent *event)
{
    // No move event follows once the mouse has left, so the hover look has to be cleared here.
    if (!m_hoveredKey.isEmpty()) {
        m_hoveredKey.clear();
        viewport()->update();
    }
    QListView::leaveEvent(event);
}

void SidebarListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_drag.active) {
        endDrag(false);
        return;
    }
    // The other keys are swallowed during a drag, so the keyboard can't open a menu or select
    // anything under it.
    if (m_drag.active) {
        return;
    }
    // The rows the keyboard stops on: applications and folders.
    QStringList keys;
    for (const SidebarRow &row : m_model->rows()) {
        if (row.kind == SidebarRow::application || row.kind == SidebarRow::folder) keys << row.key();
    }
    // -1 when the row the keyboard was on is gone or was never set; either arrow then goes to the
    // first stop.
    const qsizetype at = keys.indexOf(m_keyboardKey);
    const SidebarRow *row = m_model->rowAt(m_model->rowOfKey(m_keyboardKey));
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (keys.isEmpty()) break;
        // The ends hold instead of wrapping round: with three stops, Down at 2 gives 3, clamped
        // back to 2.
        const qsizetype next = at < 0 ? 0 : std::clamp<qsizetype>(at + (event->key() == Qt::Key_Up ? -1 : 1), 0, keys.size() - 1);
        setKeyboardKey(keys[next]);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (row) {
            const SidebarRow copy = *row;
            // The position matters only for headers, and the keyboard stops on none, so the tile's
            // centre will do.
            click(copy, tileRect(copy.key()).center());
        }
        return;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // F10 opens the menu only together with Shift; F10 alone goes on to the base class.
        if (row && (event->key() == Qt::Key_Menu || event->modifiers() & Qt::ShiftModifier)) {
            openMenuOf(*row, viewport()->mapToGlobal(tileRect(row->key()).center()));
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void SidebarListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // Focus coming back keeps the row the keyboard was on, as long as that row still exists.
    if (m_model->rowOfKey(m_keyboardKey) >= 0) {
        return;
    }
    // The selected application, else the first row the keyboard stops on.
    QString first;
    for (const SidebarRow &row : m_model->rows()) {
        // The search goes on after the first possible stop, because a selected application further
        // down takes precedence over it.
        if (row.kind == SidebarRow::application && row.selected) {
            first = row.key();
            break;
        }
        if (first.isEmpty() && (row.kind == SidebarRow::application || row.kind == SidebarRow::folder)) first = row.key();
    }
    setKeyboardKey(first);
}

void SidebarListView::setKeyboardKey(const QString &key)
{
    // A key without a row is stored all the same: nothing scrolls, and the ring gets an empty box.
    m_keyboardKey = key;
    const int row = m_model->rowOfKey(key);
    if (row >= 0) {
        scrollTo(m_model->index(row));
    }
    focus_ring::follow(this);
}

void SidebarListView::click(const SidebarRow &row, const QPoint &pos)
{
    if (!m_bloc) {
        return;
    }
    switch (row.kind) {
    case SidebarRow::application:
        // Nothing changes in the view here; the new look arrives with a later sync().
        m_bloc->add(SelectApplicationMainEvent{row.applicationValue.id(), false});
        break;
    case SidebarRow::folder:
        m_bloc->add(ToggleFolderExpandedMainEvent{row.folderValue.id()});
        break;
    case SidebarRow::header: {
        // The ellipsis button at the header's end opens the category menu under the header.
        const QRect box = rowRect(row.key());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Measured from the end of the row in reading direction, so the button works mirrored too.
        // In a box from 0 to 199, x = 190 is 9 from the end left to right and 190 from it right to
        // left.
        const int fromEnd = rtl ? pos.x() - box.left() : box.right() - pos.x();
        // A click on the rest of the header does nothing.
        if (fromEnd < kSide + 28 && m_env.canEdit()) {
            spawnDetached(showCategoryMenu(row, viewport()->mapToGlobal(QPoint(rtl ? box.left() + kSide : box.right() - kSide - 24, box.bottom()))));
        }
        break;
    }
    case SidebarRow::endZone:
        break;
    }
}

QPixmap SidebarListView::dragImage(const SidebarRow &row) const
{
    SidebarRow selected = row;
    // The image is always drawn selected and without indent, whatever the row looks like in the
    // list, since it floats free of any folder.
    selected.selected = true;
    selected.indented = false;
    // 20 less than the sidebar, but at least 40: a sidebar of 200 gives 180, one of 50 gives 40.
    // The side margins are added on top of this.
    const int width = std::max(40, int((m_bloc ? m_bloc->sidebarWidth : 200) - 20));
    const qreal dpr = devicePixelRatioF();
    QPixmap pixmap(QSize(width + 2 * kSide, heightOf(row)) * dpr);
    // The pixmap is made in device pixels; setting the ratio before the painter opens lets the
    // drawing below use the same logical units as the list.
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setOpacity(0.85);
    SidebarRowDelegate::paintRow(painter, QRect(0, 0, width + 2 * kSide, heightOf(row)), selected, layoutDirection(), false,
                                 DropHover(), font());
    return pixmap;
}

void SidebarListView::startDrag()
{
    // Asked again because the right to edit may have changed during the delay. The empty id covers
    // presses that never set an application.
    if (!m_drag.pressed || m_drag.application.id().isEmpty() || !m_env.canEdit()) {
        return;
    }
    // A sync() during the delay may have removed the pressed row.
    const int row = m_model->rowOfKey(m_drag.key);
    if (row < 0) {
        return;
    }
    // From here on sync() waits, so the rows stay as they are until endDrag().
    m_drag.active = true;
    // As a child of the window, the image can be moved beyond the edges of the list.
    QWidget *host = window();
    auto *label = new QLabel(host);
    label->setObjectName(QStringLiteral("SidebarDragImage"));
    // Otherwise the image under the pointer could take the mouse events that the drag needs.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setPixmap(dragImage(*m_model->rowAt(row)));
    label->adjustSize();
    label->show();
    label->raise();
    m_dragLabel = label;
    m_model->setHiddenKey(m_drag.key);
    // Places the image and finds the first target from the press position; a pointer that has
    // moved since is caught up with at its next move.
    moveDrag(m_drag.pressPos);
}

void SidebarListView::moveDrag(const QPoint &pos)
{
    if (m_dragLabel) {
        const QPoint topLeft = viewport()->mapTo(window(), pos - m_drag.grabOffset);
        m_dragLabel->move(topLeft);
    }
    // The pointer picks the row, and the image's top left corner picks the side of it.
    const DropHover hover = hoverAt(pos, pos - m_drag.grabOffset);
    // Without this test, every mouse move would restart the line animation.
    if (hover.key != m_hover.key || hover.position != m_hover.position || hover.accepted != m_hover.accepted) {
        m_hover = hover;
        openLines(hover);
        viewport()->update();
    }
}

void SidebarListView::endDrag(bool drop)
{
    // Copied first, because the resets below clear both.
    const DropHover hover = m_hover;
    const Application dragged = m_drag.application;
    // This also ends the active state; otherwise the sync() at the end would only put itself off
    // again.
    m_drag = Drag();
    m_hover = DropHover();
    // An empty hover has no targets, so all open lines close.
    openLines(m_hover);
    if (m_dragLabel) {
        m_dragLabel->deleteLater();
    }
    // The row comes back after a cancelled drag as well; where it finally stands is up to the
    // bloc.
    m_model->setHiddenKey(QString());
    viewport()->update();
    if (drop && hover.accepted && m_bloc) {
        const int rowIndex = m_model->rowOfKey(hover.key);
        const SidebarRow *row = m_model->rowAt(rowIndex);
        if (row) {
            switch (row->kind) {
            case SidebarRow::header:
                // Place 0 and no folder: dropping on a header also takes the application out of
                // its folder.
                m_bloc->add(ReorderApplicationMainEvent{dragged.id(), row->category, 0, std::nullopt});
                break;
            case SidebarRow::folder:
                m_bloc->add(MoveApplicationToFolderMainEvent{dragged.id(), row->folderValue.id()});
                break;
            case SidebarRow::application: {
                // For a target at index 3, before gives 3 and after gives 4. The target's folder
                // goes along, so a drop beside an application in a folder lands in that folder.
                const int index = hover.position == DropHover::before ? row->index : row->index + 1;
                m_bloc->add(ReorderApplicationMainEvent{dragged.id(), row->category, index, row->folderId});
                break;
            }
            case SidebarRow::endZone:
                // The row's count serves as the index, which puts the application at the end of
                // the category, outside any folder.
                m_bloc->add(ReorderApplicationMainEvent{dragged.id(), row->category, row->count, std::nullopt});
                break;
            }
        }
    }
    // Runs after a cancelled drag too, so that updates held back meanwhile aren't lost.
    if (m_syncPending) {
        m_syncPending = false;
        sync();
    }
}

// --- Menus ------------------------------------------------------------------------------------

void SidebarListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    const SidebarRow *row = m_model->rowAt(index.row());
    // During a drag no menu opens, since its choice could change the rows the drag relies on.
    if (!row || m_drag.active) {
        return;
    }
    openMenuOf(*row, event->globalPos());
    event->accept();
}

void SidebarListView::openMenuOf(const SidebarRow &row, const QPoint &globalPos)
{
    // `row` may point into the model, whose rows can change; the menus get values of their own.
    const SidebarRow copy = row;
    switch (copy.kind) {
    case SidebarRow::application:
        spawnDetached(showApplicationMenu(copy, globalPos));
        break;
    case SidebarRow::folder:
        spawnDetached(showFolderMenu(copy, globalPos));
        break;
    case SidebarRow::header:
        spawnDetached(showCategoryMenu(copy, globalPos));
        break;
    case SidebarRow::endZone:
        break;
    }
}

QCoro::Task<void> SidebarListView::showApplicationMenu(SidebarRow row, QPoint globalPos)
{
    // Turns null if the view is destroyed while the menu is open, so it must be tested before any
    // member is used after the wait.
    QPointer<SidebarListView> self(this);
    // Refers to the coroutine's own copy of the row, so it stays valid across the waits.
    const Application &application = row.applicationValue;
    const bool canEdit = m_env.canEdit();
    const bool deletable = m_env.canDelete();
    QList<SidebarMenuItem> items;
    items.append({QStringLiteral("open"), translate(QStringLiteral("menu_open"))});
    if (canEdit) {
        // Listed but disabled while a refresh is running.
        items.append({QStringLiteral("refresh"), translate(QStringLiteral("menu_refresh_ranks")), !m_env.refreshBusy()});
    }
    if (!application.appId().isEmpty()) {
        items.append(SidebarMenuItem::separator());
        items.append({QStringLiteral("store"),
                      translate(application.platform() == StorePlatform::android ? QStringLiteral("menu_open_google_play")
                                                                                 : QStringLiteral("menu_open_app_store"))});
        items.append({QStringLiteral("copy"), translate(QStringLiteral("menu_copy_store_link"))});
    }
    // An application in a folder gets this entry even if foldersOf() finds none, so that it can
    // still be taken out.
    if (canEdit && (!foldersOf(row.category).isEmpty() || row.folderId)) {
        items.append(SidebarMenuItem::separator());
        items.append({QStringLiteral("move"), translate(QStringLiteral("menu_move_to_folder"))});
    }
    if (deletable) {
        items.append(SidebarMenuItem::separator());
        items.append({QStringLiteral("delete"), translate(QStringLiteral("menu_delete_project")), true, true});
    }
    auto choosing = m_menus(this, globalPos, items);
    const std::optional<QString> choice = co_await std::move(choosing);
    // A row removed while its menu was open takes no choice.
    if (!self || !choice || !m_bloc || m_model->rowOfKey(row.key()) < 0) {
        co_return;
    }
    // The store and copy entries need only an app id to be listed; if storeLink() rejects the
    // address, choosing them does nothing.
    const QUrl link = storeLink(application);
    if (*choice == QLatin1String("open")) {
        m_bloc->add(SelectApplicationMainEvent{application.id(), false});
    } else if (*choice == QLatin1String("refresh")) {
        // Asked again, because a refresh may have started or the right been lost while the menu
        // was open.
        if (m_env.canEdit() && !m_env.refreshBusy()) {
            m_env.startRefresh(application);
        }
    } else if (*choice == QLatin1String("store")) {
        if (link.isValid()) {
            m_env.openUrl(link);
        }
    } else if (*choice == QLatin1String("copy")) {
        if (link.isValid()) {
            QGuiApplication::clipboard()->setText(link.toString());
            if (self) {
                m_env.showSuccess(translate(QStringLiteral("toast_link_copied")));
            }
        }
    } else if (*choice == QLatin1String("move")) {
        // Opens a second menu at the same place, which repeats the tests on view, bloc and row
        // after its own wait.
        co_await showMoveMenu(row, globalPos);
    } else if (*choice == QLatin1String("delete")) {
        // The question the application's page asks too: a slip beside "Move to folder" must
        // not take the application with its keywords and history.
        const bool confirmed = co_await confirmApplicationDeletion(this, application.appName());
        // The question is a second wait, so the view, the bloc and the right to delete are tested
        // once more before the event goes out.
        if (confirmed && self && m_bloc && m_env.canDelete()) {
            m_bloc->add(DeleteApplicationMainEvent{application.id()});
        }
    }
}

QCoro::Task<void> SidebarListView::showMoveMenu(SidebarRow row, QPoint globalPos)
{
    QPointer<SidebarListView> self(this);
    QList<SidebarMenuItem> items;
    if (row.folderId) {
        // The empty id stands for "no folder" and is offered only to an application that is in
        // one.
        items.append({QString(), translate(QStringLiteral("menu_no_folder"))});
    }
    for (const Folder &folder : foldersOf(row.category)) {
        // The current folder is listed but disabled. Without a folder, the comparison is with an
        // empty string.
        items.append({folder.id(), folder.name(), folder.id() != row.folderId.value_or(QString())});
    }
    auto choosing = m_menus(this, globalPos, items);
    const std::optional<QString> choice = co_await std::move(choosing);
    // A dismissed menu gives no value and ends here, while an empty string is a real choice and
    // goes on.
    if (!self || !choice || !m_bloc || m_model->rowOfKey(row.key()) < 0) {
        co_return;
    }
    // The empty id becomes nullopt, which moves the application out of its folder.
    m_bloc->add(MoveApplicationToFolderMainEvent{row.applicationValue.id(),
                                                 choice->isEmpty() ? std::nullopt : std::optional<QString>(*choice)});
}

QCoro::Task<void> SidebarListView::showFolderMenu(SidebarRow row, QPoint globalPos)
{
    QPointer<SidebarListView> self(this);
    QList<SidebarMenuItem> items;
    if (m_env.canEdit()) {
        items.append({QStringLiteral("add_app"), translate(QStringLiteral("add_application"))});
        items.append(SidebarMenuItem::separator());
        items.append({QStringLiteral("rename"), translate(QStringLiteral("menu_rename_folder"))});
    }
    if (m_env.canDelete()) {
        items.append(SidebarMenuItem::separator());
        items.append({QStringLiteral("delete"), translate(QStringLiteral("menu_delete_folder")), true, true});
    }
    // Someone who may neither edit nor delete gets no menu at all instead of an empty one.
    if (items.isEmpty()) {
        co_return;
    }
    auto choosing = m_menus(this, globalPos, items);
    const std::optional<QString> choice = co_await std::move(choosing);
    // The folder may have been removed while the menu was open; its row is then gone and the
    // choice is dropped.
    if (!self || !choice || !m_bloc || m_model->rowOfKey(row.key()) < 0) {
        co_return;
    }
    // The openers are optional: if one isn't set, its entry has no effect.
    if (*choice == QLatin1String("add_app") && m_openers.addApplication) {
        m_openers.addApplication(row.category, row.folderValue.id());
    } else if (*choice == QLatin1String("rename") && m_openers.renameFolder) {
        m_openers.renameFolder(row.folderValue);
    } else if (*choice == QLatin1String("delete")) {
        m_bloc->add(DeleteFolderMainEvent{row.folderValue.id()});
    }
}

QCoro::Task<void> SidebarListView::showCategoryMenu(SidebarRow row, QPoint globalPos)
{
    QPointer<SidebarListView> self(this);
    // Every entry here needs the right to edit, so without it no menu opens.
    if (!m_env.canEdit()) {
        co_return;
    }
    QList<SidebarMenuItem> items{{QStringLiteral("add_app"), translate(QStringLiteral("add_application"))},
                                 SidebarMenuItem::separator(),
                                 {QStringLiteral("add_folder"), translate(QStringLiteral("menu_add_folder"))}};
    auto choosing = m_menus(this, globalPos, items);
    const std::optional<QString> choice = co_await std::move(choosing);
    // The view is all that needs testing here: the category comes from the copied row, and the
    // bloc isn't used.
    if (!self || !choice) {
        co_return;
    }
    if (*choice == QLatin1String("add_app") && m_openers.addApplication) {
        // nullopt adds the application outside any folder; the folder menu passes its own folder's
        // id to the same opener.
        m_openers.addApplication(row.category, std::nullopt);
    } else if (*choice == QLatin1String("add_folder") && m_openers.createFolder) {
        m_openers.createFolder(row.category);
    }
}
