/*
 * Checks a list of applications for newer versions one at a time and shows the progress as a grid
 * of tiles. The dialog's run coroutine writes each status into the model, the model's change
 * signal updates the matching tile, and the header text is recomputed from the model's counts. Row
 * numbers tie it together: the application list, the statuses, the versions and the tiles share
 * one index. The coroutine can outlive the dialog, so it works on its own copies and looks again
 * after waiting.
 */
#include "resources/widgets/dialogs/version_check_dialog.h"

#include "all_services.h"
#include "resources/widgets/shared/thin_scroll_bars.h"
#include "resources/widgets/tiles/version_check_tile.h"
#include "services/portfolio/app_version_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "utils/time_source.h"

#include <QLabel>
#include <QPaintEvent>
#include <QScrollBar>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kTileHeight = 52;
constexpr int kSpacing = 8;
constexpr int kMinTileWidth = 240; // below two of these the grid shows one column

} // namespace

VersionTileGrid::VersionTileGrid(VersionCheckModel *model, QWidget *parent) : QAbstractScrollArea(parent), m_model(model)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport paints its own background, so a tile's repaint never repaints the blurred
    // backdrop and the card beneath it.
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Window); // the card's colour, set below
    verticalScrollBar()->setSingleStep(kTileHeight / 2);
    useThinScrollBars(this);
    // Tiles are created once, in row order, so a tile's index is its model row. Later changes only
    // update their status.
    for (int row = 0; row < model->rowCount(); ++row) {
        const Application &app = model->applications().at(row);
        // An empty address is passed on as no icon at all.
        const std::optional<QString> icon = app.iconUrl().isEmpty() ? std::nullopt : std::optional<QString>(app.iconUrl());
        m_tiles.append(new VersionCheckTile(app.appName(), icon, model->status(row), model->foundVersion(row),
                                            app.platform(), viewport()));
    }
    // The range is inclusive at both ends; value gives null for a row without a tile, which is
    // then skipped.
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row)
            if (VersionCheckTile *t = m_tiles.value(row))
                t->setStatus(m_model->status(row), m_model->foundVersion(row));
    });
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, [this] {
        QPalette pal = viewport()->palette();
        pal.setColor(QPalette::Window, CurrentTheme::instance().colors().dialogBackground);
        viewport()->setPalette(pal);
    });
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, CurrentTheme::instance().colors().dialogBackground);
    viewport()->setPalette(pal);
    relayout();
}

// Two columns need both minimum widths and the gap: 2 * 240 + 8 = 488 pixels. At 487 there is one.
int VersionTileGrid::columnCount() const { return viewport()->width() >= 2 * kMinTileWidth + kSpacing ? 2 : 1; }

QRect VersionTileGrid::tileRect(int row) const
{
    const int columns = columnCount();
    const int width = (viewport()->width() - kSpacing * (columns - 1)) / columns;
    const int column = row % columns;
    int x = column * (width + kSpacing);
    if (layoutDirection() == Qt::RightToLeft)
        x = viewport()->width() - x - width;
    const int y = (row / columns) * (kTileHeight + kSpacing) - verticalScrollBar()->value();
    return QRect(x, y, width, kTileHeight);
}

QSize VersionTileGrid::sizeHint() const { return QSize(2 * kMinTileWidth + kSpacing, 4 * (kTileHeight + kSpacing)); }

// Five tiles in two columns make (5 + 1) / 2 = 3 lines, 3 * 60 - 8 = 172 pixels high, as no gap
// follows the last line. Without tiles the height would be -8, hence the clamp to 0.
void VersionTileGrid::relayout()
{
    const int columns = columnCount();
    const int lines = (int(m_tiles.size()) + columns - 1) / columns;
    const int content = std::max(0, lines * (kTileHeight + kSpacing) - kSpacing);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    // Setting the range moves the tiles only if it changes the scroll value, so they are placed
    // explicitly, and after the range, because tileRect reads that value.
    place();
}

void VersionTileGrid::place()
{
    for (int row = 0; row < m_tiles.size(); ++row)
        m_tiles[row]->setGeometry(tileRect(row));
}

void VersionTileGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The deltas are ignored: positions are worked out from the scroll bar's current value, so no
// rounding or drift builds up.
void VersionTileGrid::scrollContentsBy(int, int) { place(); }

void VersionTileGrid::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // The column count and scroll range don't depend on direction, so mirroring the positions is
    // enough.
    if (event->type() == QEvent::LayoutDirectionChange)
        place();
}

// Sizes both lists to the number of applications, which lets setStatus check one of them and index
// the other.
VersionCheckModel::VersionCheckModel(QList<Application> applications, QObject *parent)
    : QAbstractListModel(parent), m_applications(std::move(applications))
{
    m_statuses.fill(VersionCheckStatus::idle, m_applications.size());
    m_versions.resize(m_applications.size());
}

// A flat list: a valid parent is an item, and items have no children.
int VersionCheckModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_applications.size()); }

QVariant VersionCheckModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return m_applications.at(index.row()).appName();
}

// Rows out of range read as idle here and as no version below, instead of failing.
VersionCheckStatus VersionCheckModel::status(int row) const { return m_statuses.value(row, VersionCheckStatus::idle); }
std::optional<QString> VersionCheckModel::foundVersion(int row) const { return m_versions.value(row); }

// Replaces status and version together, so a call without a version clears an earlier one. The
// signal comes after both writes because its receivers read them back from the model.
void VersionCheckModel::setStatus(int row, VersionCheckStatus status, std::optional<QString> version)
{
    if (row < 0 || row >= m_statuses.size())
        return;
    m_statuses[row] = status;
    m_versions[row] = std::move(version);
    emit dataChanged(index(row), index(row));
}

// Counts finished rows, failures included; idle and checking rows are still to come.
int VersionCheckModel::doneCount() const
{
    return int(std::count_if(m_statuses.cbegin(), m_statuses.cend(), [](VersionCheckStatus s) {
        return s == VersionCheckStatus::found || s == VersionCheckStatus::notFound || s == VersionCheckStatus::error;
    }));
}

int VersionCheckModel::foundCount() const
{
    return int(std::count(m_statuses.cbegin(), m_statuses.cend(), VersionCheckStatus::found));
}

VersionCheckDialog::Hooks VersionCheckDialog::Hooks::fromServices()
{
    Hooks hooks;
    // The application is taken by value, so the coroutine frame owns it while suspended. Without a
    // version service the answer is "no newer version".
    hooks.newerVersion = [](Application app) -> QCoro::Task<std::optional<QString>> {
        auto service = AllServices::instance().appVersionService;
        if (!service)
            co_return std::nullopt;
        auto request = service->hasNewerVersion(app);
        co_return co_await std::move(request);
    };
    hooks.createVersion = [](Application app) -> QCoro::Task<void> {
        auto service = AllServices::instance().appVersionService;
        if (!service)
            co_return;
        auto request = service->createVersionFromItunes(app, QStringLiteral("Auto-detected update"));
        co_await std::move(request);
    };
    hooks.sleep = [](std::chrono::milliseconds wait) { return TimeSource::instance().sleep(wait); };
    return hooks;
}

QCoro::Task<void> VersionCheckDialog::show(QWidget *context, QList<Application> applications)
{
    // Named builder and task: a temporary in the awaited call would be touched after this
    // frame had gone.
    DialogBuilder builder = [applications](DialogScope scope) { return new VersionCheckDialog(applications, Hooks::fromServices(), scope); };
    auto showing = showBlurDialog<bool>(std::move(builder), context);
    co_await std::move(showing);
}

VersionCheckDialog::VersionCheckDialog(QList<Application> applications, Hooks hooks, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, {kAnchor, 16, 0}, parent), m_scope(scope), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("VersionCheckDialog"));
    // Applications without a store id are dropped before the model is built, so rows and the
    // progress total refer to this filtered list.
    QList<Application> withStoreId;
    for (const Application &app : applications)
        if (!app.appId().isEmpty())
            withStoreId.append(app);
    m_model = new VersionCheckModel(withStoreId, this);
    auto *header = makeTitleLine(translate(QStringLiteral("settings_version_check_title")), nullptr, [this] { m_scope.dismiss(); });
    body()->addWidget(header);
    m_progress = dialog_look::label({}, 12, QFont::Normal, &dialog_look::textSecondary);
    m_progress->setObjectName(QStringLiteral("versionCheckProgress"));
    // Opaque, like the grid: the count changes after every application and must not make the
    // blurred backdrop beneath it repaint each time.
    m_progress->setAutoFillBackground(true);
    auto paintProgress = [this] {
        QPalette pal = m_progress->palette();
        pal.setColor(QPalette::Window, CurrentTheme::instance().colors().dialogBackground);
        m_progress->setPalette(pal);
    };
    paintProgress();
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, m_progress, paintProgress);
    body()->addWidget(m_progress);
    m_grid = new VersionTileGrid(m_model);
    body()->addWidget(m_grid, 1);
    refreshHeader();
    // Comes last because a QCoro task starts running at once, up to its first suspension, and it
    // uses the model and the progress label straight away.
    spawnDetached(run());
}

QString VersionCheckDialog::progressText() const { return m_progress->text(); }

// While running the text counts finished rows, such as "3 / 10". Afterwards it gives the number
// found, or the up-to-date message when that is 0. Before the start the label is hidden.
void VersionCheckDialog::refreshHeader()
{
    QString text;
    if (m_started) {
        if (m_running)
            text = QStringLiteral("%1 / %2").arg(m_model->doneCount()).arg(m_model->rowCount());
        else if (m_model->foundCount() == 0)
            text = translate(QStringLiteral("version_check_all_up_to_date"));
        else
            text = translate(QStringLiteral("version_check_found_count")).replace(QStringLiteral("{count}"), QString::number(m_model->foundCount()));
    }
    m_progress->setText(text);
    m_progress->setVisible(m_started);
}

QCoro::Task<void> VersionCheckDialog::run()
{
    // The dialog may be destroyed during any wait, so the guarded pointer, the applications, the
    // hooks and the scope live in the coroutine's frame. After a wait, members are reached through
    // self only once it has been tested.
    QPointer<VersionCheckDialog> self(this);
    const QList<Application> apps = m_model->applications();
    const Hooks hooks = m_hooks;
    DialogScope scope = m_scope;
    m_running = true;
    m_started = true;
    refreshHeader();
    for (int i = 0; i < apps.size(); ++i) {
        // Also catches a dialog closed during the pause at the end of the previous round.
        if (!self || !scope.isOpen())
            co_return;
        self->m_model->setStatus(i, VersionCheckStatus::checking);
        try {
            auto asking = hooks.newerVersion(apps[i]);
            const std::optional<QString> version = co_await std::move(asking);
            if (!self || !scope.isOpen())
                co_return;
            // The new version is stored before the row turns to found, so a failure while storing
            // it ends up as an error instead.
            if (version) {
                auto creating = hooks.createVersion(apps[i]);
                co_await std::move(creating);
                if (!self)
                    co_return;
            }
            self->m_model->setStatus(i, version ? VersionCheckStatus::found : VersionCheckStatus::notFound, version);
        } catch (...) {
            if (!self || !scope.isOpen())
                co_return;
            self->m_model->setStatus(i, VersionCheckStatus::error);
        }
        self->refreshHeader();
        // The next tile shows as checking during the pause already. There is no pause after the
        // last one, so three applications wait twice, 8 seconds in all.
        if (i + 1 < apps.size()) {
            self->m_model->setStatus(i + 1, VersionCheckStatus::checking);
            auto waiting = hooks.sleep(kGap);
            co_await std::move(waiting);
        }
    }
    // An empty list gets here directly, without a wait, and the header goes straight to its final
    // text.
    if (!self || !scope.isOpen())
        co_return;
    self->m_running = false;
    self->refreshHeader();
}
