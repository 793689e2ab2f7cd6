/*
 * Draws the keyword discovery dialog's content and turns clicks into calls on the run, which holds
 * the scan state; the view keeps no copy of it. The list model reads its rows straight from the
 * run, and the delegate paints each row from the same item. Control comes back through the run's
 * signals: a general change rebuilds buttons, labels and the visible page in one refresh, a row
 * change repaints that row, and a handled result scrolls the list. Export and import are
 * coroutines that can outlive the view, so they check that it and the dialog still exist after
 * each wait.
 */
#include "resources/widgets/dialogs/discovery_view.h"

#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/discovery_run.h"
#include "resources/widgets/dialogs/keyword_discovery_dialog.h"
#include "resources/widgets/dialogs/tick_list.h"
#include "resources/widgets/pieces/row_piece_widgets.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/progress/worker_panel.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/spinner.h"
#include "resources/widgets/shared/text_direction.h"
#include "resources/widgets/shared/thin_scroll_bars.h"
#include "services/export/csv_writer.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "utils/detached.h"
#include "utils/toast_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The list's size hints and the pixel arithmetic in scrollTarget both rest on this height, so a
// row of another height would send the scrolling to the wrong place.
constexpr int kRowHeight = 40;
constexpr int kBarWidth = 100;
constexpr int kRankWidth = 80;

// The rank column: 80, or wider when the retry badge's text needs it (a long translation).
int rankWidth()
{
    // The last measured text and its width are kept between calls because every painted row asks
    // for them. The translated text is the cache key, so a change of language causes a new
    // measurement. A text 70 pixels wide gives 94; one of 50 gives 74, which is raised to 80.
    static QString text;
    static int width = kRankWidth;
    const QString retry = translate(QStringLiteral("retry"));
    if (retry != text) {
        text = retry;
        width = std::max(kRankWidth, QFontMetrics(pieces::font(11, QFont::Bold)).horizontalAdvance(retry) + 24);
    }
    return width;
}

// Grey below 30, yellow from 30 to 59 and green from 60, so a high value looks good. Difficulty
// uses the opposite sense.
QColor popularityColor(int value)
{
    return value < 30 ? QColor(0xFF808080) : value < 60 ? QColor(0xFFFFD60A) : QColor(0xFF32D74B);
}

// Green below 55, orange from 55 to 74 and red from 75: the limits themselves belong to the higher
// band.
QColor difficultyColor(int value)
{
    return value < 55 ? QColor(0xFF32D74B) : value < 75 ? QColor(0xFFFF9F0A) : QColor(0xFFFF453A);
}

} // namespace

DiscoveryTableModel::DiscoveryTableModel(DiscoveryRun *run, QObject *parent) : QAbstractListModel(parent), m_run(run)
{
    // The run has already replaced its list when this signal arrives. The reset makes the view
    // drop its old indexes and ask for the row count again.
    connect(run, &DiscoveryRun::itemsReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(run, &DiscoveryRun::itemChanged, this, [this](int row) { emit dataChanged(index(row), index(row)); });
}

int DiscoveryTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent must report zero rows.
    return parent.isValid() ? 0 : int(m_run->items().size());
}

QVariant DiscoveryTableModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the run's present list, since an index may have been made before
    // the items were replaced by a shorter list.
    if (!index.isValid() || index.row() >= m_run->items().size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_run->items().at(index.row()).keyword;
    }
    if (role == Qt::SizeHintRole) {
        return QSize(0, kRowHeight);
    }
    return {};
}

// Shared by painting and by the click test, so the area that reacts to a retry is the column where
// the badge is drawn. QRect::right() is the last pixel inside, hence the + 1: in a row from 0 to
// 399 with a column of 80, the result starts at 312 and ends at 391, leaving 8 pixels free. Right
// to left it covers 8 to 87.
QRect DiscoveryRowDelegate::rankRect(const QRect &row, Qt::LayoutDirection direction)
{
    const int width = rankWidth();
    return direction == Qt::RightToLeft ? QRect(row.left() + 8, row.top(), width, row.height())
                                        : QRect(row.right() - 8 - width + 1, row.top(), width, row.height());
}

QSize DiscoveryRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(200, kRowHeight);
}

void DiscoveryRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked, so this delegate works only on a view whose model is a
    // DiscoveryTableModel itself; a proxy model in between would break it.
    const auto *model = static_cast<const DiscoveryTableModel *>(index.model());
    const DiscoveryRun *run = model->run();
    const DiscoveryRun::Item &item = run->items().at(index.row());
    const bool existing = run->isExisting(item);
    // An existing item is not drawn as selected even if its key is in the selected set, so its own
    // mark and strike-through win.
    const bool selected = run->selectedKeys().contains(item.key()) && !existing;
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        QColor tint = dialog_look::accent();
        tint.setAlphaF(0.07);
        p->fillRect(r, tint);
    } else if (index.row() % 2 == 1) {
        p->fillRect(r, dialog_look::stripe());
    }
    // Offsets are counted from the leading edge, so the columns below are written once for both
    // directions. In a row from 0 to 399, cell(10, 18) starts at 10 left to right and at 372 right
    // to left, with 10 pixels outside it in both cases.
    auto cell = [&](int from, int width) {
        return rtl ? QRect(r.right() - from - width + 1, r.top(), width, r.height())
                   : QRect(r.left() + from, r.top(), width, r.height());
    };
    // Status mark.
    const QRect mark = cell(10, 18);
    const QRectF box(mark.left(), mark.center().y() - 8, 17, 17);
    using S = DiscoveryRun::ScanState;
    const QColor red = dialog_look::red();
    // Only finished rows get a mark; pending and scanning rows leave this column empty and show
    // their progress in the rank badge.
    if (item.state == S::found || item.state == S::missed) {
        if (existing) {
            TickListDelegate::paintCheckCircle(p, box, dialog_look::textDisabled());
        } else if (selected) {
            TickListDelegate::paintTickBox(p, box, true, dialog_look::accent());
        } else {
            TickListDelegate::paintTickBox(p, box, false,
                                           item.state == S::found ? dialog_look::textMuted() : dialog_look::textDisabled());
        }
    } else if (item.state == S::failed) {
        QColor c = red;
        c.setAlphaF(0.7);
        // The failed mark is an exclamation mark in a circle, made of an outline, a short line and
        // a point. The pen width also sets the size of the point.
        p->setPen(QPen(c, 1.6));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(box.adjusted(1, 1, -1, -1));
        p->drawLine(QPointF(box.center().x(), box.top() + 4.5), QPointF(box.center().x(), box.center().y() + 1));
        p->drawPoint(QPointF(box.center().x(), box.bottom() - 4.5));
    }
    // Flag.
    p->setFont(pieces::font(14));
    p->setPen(dialog_look::textPrimary());
    p->drawText(cell(36, 24), Qt::AlignCenter, countryFlag(item.country));
    // Keyword.
    const int keywordWidth = std::max(40, r.width() - 68 - 2 * kBarWidth - rankWidth() - 16);
    // The disabled colour is the default, so pending and missed rows keep it without a branch of
    // their own.
    QColor color = dialog_look::textDisabled();
    if (item.state == S::failed) {
        color = red;
        color.setAlphaF(0.7);
    } else if (item.state == S::found) {
        color = existing ? dialog_look::textDisabled() : dialog_look::textPrimary();
    } else if (item.state == S::scanning) {
        color = dialog_look::textSecondary();
    }
    QFont font = pieces::font(13, item.state == S::found ? QFont::Medium : QFont::Normal);
    font.setStrikeOut(item.state == S::found && existing);
    p->setFont(font);
    p->setPen(color);
    // AlignAbsolute stops Qt from swapping left and right again in a right-to-left layout, as the
    // side has already been chosen here. The text is elided to the same width as its cell, so a
    // long keyword cannot run into the bars.
    drawDirectedText(p, cell(68, keywordWidth), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
                     p->fontMetrics().elidedText(item.keyword, Qt::ElideRight, keywordWidth));
    // Bars.
    const int barsFrom = 68 + keywordWidth;
    // The keyword column takes what the fixed columns leave, but at least 40. In a row 600 wide
    // with a rank column of 80 it gets 600 - 68 - 200 - 80 - 16 = 236, so the bars start at 304
    // and 404 and the rank column at 512.
    pieces::paintStatBar(*p, cell(barsFrom, kBarWidth), item.popularity, popularityColor(item.popularity),
                         option.direction);
    pieces::paintStatBar(*p, cell(barsFrom + kBarWidth, kBarWidth), item.difficulty, difficultyColor(item.difficulty),
                         option.direction);
    // Rank: every item has a badge ("–" until it has a rank); a failed one offers a retry.
    const QRect rank = rankRect(r, option.direction);
    {
        pieces::RankBadgeState badge;
        // A failed item shows no rank, even if it still carries one from before.
        badge.rank = item.state == S::failed ? 0 : item.rank;
        badge.failed = item.state == S::failed;
        // A scanning item is in exactly one of three conditions: paused, being fetched, or waiting
        // for its turn. The pause is tested first, so a waiting item also looks paused while the
        // run is paused.
        badge.paused = item.state == S::scanning && run->isPaused();
        badge.fetching = item.state == S::scanning && !run->isPaused() && !run->isWaiting(item.key());
        badge.pending = item.state == S::scanning && !run->isPaused() && run->isWaiting(item.key());
        pieces::paintRankBadge(*p, QRectF(rank).adjusted(4, 0, -4, 0), badge, badge.failed, 0);
    }
    p->restore();
}

// The widgets are built once, many of them without text or handler, and the refresh at the end
// fills them in from the run. That call must stay last because it touches nearly every member
// created here.
DiscoveryView::DiscoveryView(KeywordDiscoveryDialog *dialog, DiscoveryRun *run)
    : QWidget(dialog->card()), m_dialog(dialog), m_run(run), m_model(new DiscoveryTableModel(run, this))
{
    setObjectName(QStringLiteral("DiscoveryView"));
    const KeywordDiscoveryDialog::Arguments &args = run->arguments();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *icon = new AppIcon(args.iconUrl, 36, this);
    icon->setPlatform(args.platform);
    header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *name = dialog_look::label(args.appName, 16, QFont::Bold, &dialog_look::textPrimary, this);
    name->setObjectName(QStringLiteral("dialogTitle"));
    titles->addWidget(name);
    QStringList flags;
    for (const QString &country : args.countries) {
        flags << countryFlag(country);
    }
    titles->addWidget(dialog_look::label(translate(QStringLiteral("discovery_keyword_discovery")) +
                                             QStringLiteral(" · ") + flags.join(QLatin1Char(' ')),
                                         12, QFont::Normal, &dialog_look::textMuted, this));
    header->addLayout(titles, 1);
    // Label, icon and handler are left empty because refresh() switches all three together between
    // pause and continue.
    m_pause = new LiquidGlassPillButton(QString(), {}, dialog_look::accent(), false, this);
    m_pause->setObjectName(QStringLiteral("pause"));
    header->addWidget(m_pause);
    m_stop = new LiquidGlassPillButton(translate(QStringLiteral("stop")), [this] { m_run->stop(); },
                                       dialog_look::red(), false, this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setIcon(KitIcon::stop);
    header->addWidget(m_stop);
    m_close = new DialogCloseButton([this] { m_dialog->dismiss(); }, this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    header->addWidget(m_close);
    layout->addLayout(header);

    // Progress: the bar with the time left above a card per worker.
    m_progress = new RefreshPanel(this);
    layout->addWidget(m_progress);

    // Info.
    m_info = new QWidget(this);
    auto *info = new QVBoxLayout(m_info);
    info->setContentsMargins(0, 0, 0, 0);
    auto *legend = dialog_look::label(translate(QStringLiteral("discovery_legend")), 11, QFont::Normal,
                                      &dialog_look::textMuted, m_info);
    legend->setWordWrap(true);
    info->addWidget(legend);
    m_limited = dialog_look::label(QString(), 11, QFont::Normal, &dialog_look::textMuted, m_info);
    m_limited->setObjectName(QStringLiteral("limited"));
    m_limited->setWordWrap(true);
    info->addWidget(m_limited);
    layout->addWidget(m_info);

    // Body.
    m_body = new QStackedWidget(this);
    // The order in which pages are added is their index, and refresh() selects them by number: 0
    // for the message, 1 for the spinner, 2 for the table. A new page placed between them would
    // shift those numbers.
    m_message = dialog_look::label(QString(), 13, QFont::Normal, &dialog_look::textMuted, m_body);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_message);
    auto *fetching = new QWidget(m_body);
    auto *fetchingLayout = new QVBoxLayout(fetching);
    fetchingLayout->addStretch(1);
    auto *spinner = new Spinner(22, 2.5, fetching);
    spinner->setColor(dialog_look::accent());
    fetchingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *fetchingText = dialog_look::label(translate(QStringLiteral("discovery_fetching_metadata")), 13,
                                            QFont::Normal, &dialog_look::textMuted, fetching);
    fetchingText->setAlignment(Qt::AlignCenter);
    fetchingLayout->addWidget(fetchingText);
    fetchingLayout->addStretch(1);
    m_body->addWidget(fetching);
    auto *tablePage = new QWidget(m_body);
    auto *tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    auto *tableHeader = new QHBoxLayout;
    // The left margin is the offset at which the delegate starts the keyword, and the right one is
    // the gap it leaves after the rank, so the headings follow the painted columns.
    tableHeader->setContentsMargins(68, 0, 8, 6);
    tableHeader->addWidget(dialog_look::label(translate(QStringLiteral("discovery_table_keyword")), 11, QFont::Medium,
                                              &dialog_look::textSecondary, tablePage),
                           1);
    const char *columns[][2] = {{"table_popularity", "tooltip_popularity"},
                                {"table_difficulty", "tooltip_difficulty"}};
    for (const auto &column : columns) {
        auto *label = dialog_look::label(translate(QString::fromLatin1(column[0])), 11, QFont::Medium,
                                         &dialog_look::textSecondary, tablePage);
        label->setFixedWidth(kBarWidth);
        label->setToolTip(translate(QString::fromLatin1(column[1])));
        tableHeader->addWidget(label);
    }
    auto *rankLabel = dialog_look::label(translate(QStringLiteral("discovery_table_rank")), 11, QFont::Medium,
                                         &dialog_look::textSecondary, tablePage);
    // Uses the same measurement as the delegate, so a long retry text widens heading and column
    // alike. The heading takes its width once, when the view is built.
    rankLabel->setFixedWidth(rankWidth());
    rankLabel->setAlignment(Qt::AlignCenter);
    rankLabel->setToolTip(translate(args.platform == StorePlatform::android ? QStringLiteral("tooltip_rank_android")
                                                                            : QStringLiteral("tooltip_rank")));
    tableHeader->addWidget(rankLabel);
    tableLayout->addLayout(tableHeader);
    m_table = new QListView(tablePage);
    m_table->setObjectName(QStringLiteral("results"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new DiscoveryRowDelegate(m_table));
    // Lets the view measure one row and use it for all, which holds because the delegate returns
    // the same size for every index.
    m_table->setUniformItemSizes(true);
    m_table->setFrameShape(QFrame::NoFrame);
    // Selection belongs to the run, as a set of keys, and the delegate paints it. A selection kept
    // by the view would be a second one beside it.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // Makes the scroll bar count in pixels, the unit in which scrollTarget computes.
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setStyleSheet(QStringLiteral("QListView { background: transparent; border-top: 1px solid %1; }")
                               .arg(dialog_look::border().name(QColor::HexArgb)));
    m_table->viewport()->setAutoFillBackground(false);
    useThinScrollBars(m_table);
    // The clicked signal carries only the index, so the place within the row is worked out from
    // the cursor to tell a click on the rank column from one elsewhere.
    connect(m_table, &QListView::clicked, this, [this](const QModelIndex &index) {
        const QPoint pos = m_table->viewport()->mapFromGlobal(QCursor::pos());
        const QRect row = m_table->visualRect(index);
        clickRow(index.row(), DiscoveryRowDelegate::rankRect(row, layoutDirection()).contains(pos));
    });
    tableLayout->addWidget(m_table, 1);
    m_body->addWidget(tablePage);
    layout->addWidget(m_body, 1);

    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(dialog_look::border().name(QColor::HexArgb)));
    layout->addWidget(divider);

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    m_selectedCount = dialog_look::label(QString(), 12, QFont::Medium, &dialog_look::textSecondary, this);
    m_selectedCount->setObjectName(QStringLiteral("selectedCount"));
    footer->addWidget(m_selectedCount);
    footer->addStretch(1);
    // This link is available during a scan too, while the close button in the header gives way to
    // pause and stop.
    auto *close = dialog_look::link(translate(QStringLiteral("close")), [this] { m_dialog->dismiss(); }, this);
    close->setObjectName(QStringLiteral("close"));
    footer->addWidget(close);
    footer->addSpacing(6);
    m_export = new DialogIconButton(KitIcon::download, translate(QStringLiteral("discovery_export_csv")),
                                    [this] { spawnDetached(exportToFile()); }, this);
    m_export->setObjectName(QStringLiteral("export"));
    footer->addWidget(m_export);
    m_importSelected = new LiquidGlassPillButton(QString(), {}, dialog_look::accent(), false, this);
    m_importSelected->setQuiet(true);
    m_importSelected->setObjectName(QStringLiteral("importSelected"));
    footer->addWidget(m_importSelected);
    m_importAll = new LiquidGlassPillButton(QString(), {}, dialog_look::accent(), false, this);
    m_importAll->setObjectName(QStringLiteral("importAll"));
    m_importAll->setToolTip(translate(QStringLiteral("discovery_import_all_ranked_tooltip")));
    footer->addWidget(m_importAll);
    layout->addLayout(footer);

    connect(run, &DiscoveryRun::changed, this, [this] { refresh(); });
    connect(run, &DiscoveryRun::resultHandled, this, [this] { scrollToCurrent(); });
    refresh();
}

// A failed row reacts only on its rank column, where it asks the run for a retry; a click
// elsewhere on it does nothing. Rows in other states pass the click on as a selection toggle. The
// range check covers an index that no longer fits the run's list.
void DiscoveryView::clickRow(int index, bool onRank)
{
    if (index < 0 || index >= m_run->items().size()) {
        return;
    }
    if (m_run->items().at(index).state == DiscoveryRun::ScanState::failed) {
        if (onRank) {
            m_run->retryKeyword(index);
        }
        return;
    }
    m_run->toggleSelected(index);
}

// Returns nothing when there is no current row or when it is already in view with room for one
// more row below it, so that the list does not move with every result.
std::optional<int> DiscoveryView::scrollTarget(int currentIndex, int offset, int viewportHeight, int maxOffset)
{
    if (currentIndex < 0) {
        return std::nullopt;
    }
    const int top = currentIndex * kRowHeight;
    if (top >= offset && top <= offset + viewportHeight - 80) {
        return std::nullopt;
    }
    // Puts the row near the middle, within the scrollable range. With a viewport of 400 at offset
    // 0, row 8 has its top at 320 and causes no scroll; row 10 has its top at 400 and gives 400 -
    // 200 + 40 = 240. If everything fits, the maximum is 0 and so is the result.
    return std::clamp(top - viewportHeight / 2 + kRowHeight, 0, std::max(0, maxOffset));
}

void DiscoveryView::scrollToCurrent()
{
    QScrollBar *bar = m_table->verticalScrollBar();
    if (!m_table->isVisible()) {
        return;
    }
    const auto target = scrollTarget(m_run->currentIndex(), bar->value(), m_table->viewport()->height(), bar->maximum());
    if (!target) {
        return;
    }
    // No start value is set, so the movement begins at the bar's present position. The animation
    // deletes itself when it stops, and the bar as its parent removes it if the view goes first.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(*target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Works from the run alone, without any widget. The count leaves out the heading record, and
// without a finished item the result is empty, so that no file with only headings is offered.
std::optional<QString> DiscoveryView::exportCsv(const DiscoveryRun &run, int *rows)
{
    CsvWriter writer;
    writer.addRecord({QStringLiteral("Keyword"), QStringLiteral("Country"), QStringLiteral("Rank"),
                      QStringLiteral("Popularity"), QStringLiteral("Difficulty"), QStringLiteral("Status")});
    int count = 0;
    using S = DiscoveryRun::ScanState;
    for (const DiscoveryRun::Item &item : run.items()) {
        // Items still pending or scanning have no outcome yet and are left out, so an export
        // during a scan holds only what is finished at that moment.
        if (item.state != S::found && item.state != S::missed && item.state != S::failed) {
            continue;
        }
        // A rank below 1 means there is none and becomes an empty field, not a 0 that could be
        // read as a position.
        writer.addRecord({item.keyword, item.country.toUpper(), item.rank >= 1 ? QString::number(item.rank) : QString(),
                          QString::number(item.popularity), QString::number(item.difficulty),
                          item.state == S::found ? QStringLiteral("ranked") : QStringLiteral("not ranked")});
        ++count;
    }
    if (rows) {
        *rows = count;
    }
    if (count == 0) {
        return std::nullopt;
    }
    return writer.text();
}

QCoro::Task<void> DiscoveryView::exportToFile()
{
    // Text and row count are taken together before the first wait. The scan may go on while the
    // file is being saved, and the message at the end must still give the number of rows in that
    // file.
    int rows = 0;
    const std::optional<QString> csv = exportCsv(*m_run, &rows);
    if (!csv) {
        co_return;
    }
    // The view can be destroyed while the coroutine is suspended. After the wait, members are
    // reached only through this pointer, once it has been tested.
    QPointer<DiscoveryView> self(this);
    std::optional<QString> path;
    try {
        auto saving = DialogServices::current().saveCsv(this, m_run->arguments().appName, *csv,
                                                        QStringLiteral("Export Discovery CSV"),
                                                        QStringLiteral("discovery"));
        path = co_await std::move(saving);
    } catch (...) {
        // A file that cannot be written leaves the dialog as it was, and says so.
        if (self && self->m_dialog && self->m_dialog->isOpen()) {
            DialogServices::current().toast(self.data(), translate(QStringLiteral("export_failed")), true);
        }
        co_return;
    }
    // Without a path nothing was saved, so there is nothing to report; a closed dialog gets no
    // message either.
    if (!path || !self || !self->m_dialog || !self->m_dialog->isOpen()) {
        co_return;
    }
    // For "/tmp/a.csv" the last slash is at 4, so the name starts at 5 and is "a.csv". Without a
    // slash the search gives -1 and the whole text is kept.
    const QString fileName = path->mid(path->lastIndexOf(QLatin1Char('/')) + 1);
    DialogServices::current().toast(self.data(),
                                    translate(QStringLiteral("exported_keywords_to"))
                                        .replace(QStringLiteral("{count}"), formatCount(rows))
                                        .replace(QStringLiteral("{filename}"), fileName),
                                    false);
}

// The indexes are taken by value, as a coroutine's reference parameters could dangle after a
// suspension. They are positions in the run's present list, so all keywords are copied out before
// the first wait, after which the list may change.
QCoro::Task<void> DiscoveryView::importItems(QList<int> indexes)
{
    QList<DiscoveredKeyword> keywords;
    for (int index : indexes) {
        const DiscoveryRun::Item &item = m_run->items().at(index);
        DiscoveredKeyword keyword;
        keyword.keyword = item.keyword;
        keyword.rank = item.rank;
        keyword.country = item.country;
        keyword.popularity = item.popularity;
        keyword.difficulty = item.difficulty;
        keyword.competitors = item.competitors;
        keywords.append(keyword);
    }
    QPointer<DiscoveryView> self(this);
    // Must be set before the refresh, which then takes the handlers off both import buttons.
    // Refreshes caused by a scan still running see it as well, so a second click cannot start
    // another import.
    m_importing = true;
    refresh();
    // The callback is copied into the coroutine, so it stays alive through the wait even if the
    // view and the run do not. Without a callback the dialog just closes.
    if (const auto onImport = m_run->arguments().onImport) {
        auto importing = onImport(keywords);
        co_await std::move(importing);
    }
    if (self && self->m_dialog && self->m_dialog->isOpen()) {
        self->m_dialog->dismiss();
    }
}

// Derives everything shown from the run's present state and remembers nothing between calls, so it
// may run at any time and any number of times.
void DiscoveryView::refresh()
{
    using P = DiscoveryRun::Phase;
    const P phase = m_run->phase();
    const bool scanning = phase == P::scanning;
    // Pause and stop share the header with the close button, and exactly one of the two groups is
    // visible.
    m_pause->setVisible(scanning);
    m_stop->setVisible(scanning);
    m_close->setVisible(!scanning);
    if (m_run->isPaused()) {
        m_pause->setLabel(translate(QStringLiteral("continue")));
        m_pause->setOnPressed([this] { m_run->resume(); });
        m_pause->setIcon(KitIcon::play);
    } else {
        m_pause->setLabel(translate(QStringLiteral("pause")));
        m_pause->setOnPressed([this] { m_run->pause(); });
        m_pause->setIcon(KitIcon::pause);
    }
    const int found = int(m_run->foundItems().size());
    // The progress block stays, at its full count, once the scan is done: taking it away would
    // move the list up under the pointer just as the user reaches for a row.
    const bool scanned = phase == P::done && !m_run->messageKey() && !m_run->items().isEmpty();
    m_progress->setVisible(scanning || scanned);
    if (scanning || scanned) {
        m_progress->setValues(m_run->doneCount(), int(m_run->items().size()), m_run->workerSlots(),
                              translate(QStringLiteral("discovery_keyword_discovery")) + QStringLiteral(" · ") +
                                  formatCount(found) + QLatin1Char(' ') + translate(QStringLiteral("discovery_found")));
    }
    // The legend explains the table, so it is hidden while the spinner or a message takes the
    // table's place. The note about the limit sits in the same block and disappears with it.
    m_info->setVisible(phase != P::fetching && !m_run->messageKey());
    m_limited->setVisible(m_run->isLimited());
    m_limited->setText(translate(QStringLiteral("discovery_scan_limited"))
                           .replace(QStringLiteral("{count}"), formatCount(m_run->candidateCap()))
                           .replace(QStringLiteral("{countries}"), formatCount(m_run->arguments().countries.size()))
                           .replace(QStringLiteral("{searches}"), formatCount(m_run->items().size()))
                           .replace(QStringLiteral("{minutes}"), formatCount(m_run->estimatedMinutes())));
    // A message wins over the phase. The idle phase shows the spinner too, so the dialog does not
    // open on an empty table before the run has started.
    if (m_run->messageKey()) {
        m_message->setText(translate(*m_run->messageKey()));
        m_body->setCurrentIndex(0);
    } else if (phase == P::fetching || phase == P::idle) {
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentIndex(2);
    }
    // Pausing, waiting keys and selection change how rows look without necessarily being reported
    // row by row, so all visible rows are repainted.
    m_table->viewport()->update();

    const QList<int> selected = m_run->selectedItems();
    const QList<int> newFound = m_run->newFoundItems();
    // One found or missed item is enough to offer the export; failed items alone do not bring up
    // the button.
    bool anyFinished = false;
    for (const DiscoveryRun::Item &item : m_run->items()) {
        if (item.state == DiscoveryRun::ScanState::found || item.state == DiscoveryRun::ScanState::missed) {
            anyFinished = true;
            break;
        }
    }
    m_selectedCount->setVisible(!selected.isEmpty());
    m_selectedCount->setText(formatCount(selected.size()) + QLatin1Char(' ') +
                             translate(QStringLiteral("competitor_keywords_selected")));
    m_export->setVisible(anyFinished);
    m_importSelected->setVisible(!selected.isEmpty());
    m_importSelected->setLabel(translate(QStringLiteral("discovery_import_selected"))
                                   .replace(QStringLiteral("{count}"), formatCount(selected.size())));
    m_importAll->setVisible(!newFound.isEmpty());
    m_importAll->setLabel(translate(QStringLiteral("discovery_import_all_ranked"))
                              .replace(QStringLiteral("{count}"), formatCount(newFound.size())));
    if (m_importing) {
        m_importSelected->setOnPressed({});
        m_importAll->setOnPressed({});
    } else {
        // The indexes are fetched from the run when the button is pressed, not captured now, so
        // the import uses the selection and the results of that moment.
        m_importSelected->setOnPressed([this] { spawnDetached(importItems(m_run->selectedItems())); });
        m_importAll->setOnPressed([this] { spawnDetached(importItems(m_run->newFoundItems())); });
    }
}
