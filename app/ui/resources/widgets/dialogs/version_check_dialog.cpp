#include "resources/widgets/dialogs/version_check_dialog.h"

#include "all_services.h"
#include "resources/widgets/shared/thin_scroll_bars.h"
#include "services/portfolio/app_version_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "utils/time_source.h"

#include <QPaintEvent>
#include <QScrollBar>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace settings_ui;

namespace {

constexpr int kTileHeight = 52;
constexpr int kSpacing = 8;
constexpr int kMinTileWidth = 240; // below two of these the grid shows one column

// Paints one application's line: a placeholder icon, the name and the status under it, and for
// a found version a green "v" pill at the trailing end.
class VersionTileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = static_cast<const VersionCheckModel *>(index.model());
        const CustomThemes &c = CurrentTheme::instance().colors();
        const Application &app = model->applications().at(index.row());
        const bool rtl = option.direction == Qt::RightToLeft;
        QRect r = option.rect.adjusted(0, 0, -1, -1);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(c.border, 1));
        p->setBrush(c.cardBackground);
        p->drawRoundedRect(QRectF(r), 10, 10);
        QRect icon(rtl ? r.right() - 10 - 32 : r.left() + 10, r.top() + 10, 32, 32);
        p->setPen(Qt::NoPen);
        const QColor iconFill = app.platform() == StorePlatform::android ? c.googlePlayColor : c.appStoreColor;
        p->setBrush(iconFill);
        p->drawRoundedRect(QRectF(icon), 8, 8);
        // The dark look's App Store colour is a light grey: a dark initial there, white elsewhere.
        p->setPen(qGray(iconFill.rgb()) > 160 ? QColor(0x1D, 0x1D, 0x1F) : QColor(Qt::white));
        QFont f = option.font;
        f.setPixelSize(14);
        f.setWeight(QFont::Bold);
        p->setFont(f);
        p->drawText(icon, Qt::AlignCenter, app.appName().left(1).toUpper());

        int trailing = 10;
        const auto version = model->foundVersion(index.row());
        QFont small = option.font;
        small.setPixelSize(11);
        if (model->status(index.row()) == VersionCheckModel::Status::found && version) {
            const QString pill = QStringLiteral("v") + *version;
            const int w = QFontMetrics(small).horizontalAdvance(pill) + 14;
            QRect pr(rtl ? r.left() + 10 : r.right() - 10 - w, r.center().y() - 10, w, 20);
            QColor fill = c.green;
            fill.setAlpha(40);
            p->setBrush(fill);
            p->setPen(Qt::NoPen);
            p->drawRoundedRect(QRectF(pr), 10, 10);
            p->setPen(c.green);
            p->setFont(small);
            p->drawText(pr, Qt::AlignCenter, pill);
            trailing += w + 8;
        }
        QRect text = rtl ? QRect(r.left() + trailing, r.top() + 8, icon.left() - 10 - r.left() - trailing, 18)
                         : QRect(icon.right() + 10, r.top() + 8, r.right() - trailing - icon.right() - 10, 18);
        QFont nameFont = option.font;
        nameFont.setPixelSize(13);
        nameFont.setWeight(QFont::Medium);
        p->setFont(nameFont);
        p->setPen(c.textPrimary);
        const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
        p->drawText(text, align, QFontMetrics(nameFont).elidedText(app.appName(), Qt::ElideRight, text.width()));
        const QRect sub = text.translated(0, 20);
        const QFontMetrics smallMetrics(small);
        auto status = [&](const QString &key) { return smallMetrics.elidedText(translate(key), Qt::ElideRight, sub.width()); };
        p->setFont(small);
        switch (model->status(index.row())) {
        case VersionCheckModel::Status::idle:
            p->setPen(c.textMuted);
            p->drawText(sub, align, QStringLiteral("\u2013"));
            break;
        case VersionCheckModel::Status::checking: {
            QRect bar(sub.left(), sub.center().y() - 1, std::min(120, sub.width()), 3);
            if (rtl)
                bar.moveRight(sub.right());
            p->setPen(Qt::NoPen);
            QColor track = c.accent;
            track.setAlpha(40);
            p->setBrush(track);
            p->drawRoundedRect(QRectF(bar), 1.5, 1.5);
            p->setBrush(c.accent);
            p->drawRoundedRect(QRectF(bar.adjusted(0, 0, -bar.width() * 2 / 3, 0)), 1.5, 1.5);
            break;
        }
        case VersionCheckModel::Status::found:
            p->setPen(c.green);
            p->drawText(sub, align, status(QStringLiteral("version_check_status_found")));
            break;
        case VersionCheckModel::Status::notFound:
            p->setPen(c.textSecondary);
            p->drawText(sub, align, status(QStringLiteral("version_check_status_up_to_date")));
            break;
        case VersionCheckModel::Status::error:
            p->setPen(c.red);
            p->drawText(sub, align, status(QStringLiteral("version_check_status_error")));
            break;
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(kMinTileWidth, kTileHeight); }
};

} // namespace

// Paints the tiles that are in view, in two columns when the width allows; a status change
// repaints its tile alone, and nothing is laid out again.
VersionTileGrid::VersionTileGrid(VersionCheckModel *model, QWidget *parent)
    : QAbstractScrollArea(parent), m_model(model), m_delegate(new VersionTileDelegate(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport paints its own background, so a tile's repaint never repaints the blurred
    // backdrop and the card beneath it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(kTileHeight / 2);
    useThinScrollBars(this);
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row)
            viewport()->update(tileRect(row));
    });
    connect(model, &QAbstractItemModel::modelReset, this, &VersionTileGrid::relayout);
    connect(model, &QAbstractItemModel::rowsInserted, this, &VersionTileGrid::relayout);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &VersionTileGrid::relayout);
    relayout();
}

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

void VersionTileGrid::relayout()
{
    const int columns = columnCount();
    const int lines = (m_model->rowCount() + columns - 1) / columns;
    const int content = std::max(0, lines * (kTileHeight + kSpacing) - kSpacing);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    viewport()->update();
}

void VersionTileGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void VersionTileGrid::scrollContentsBy(int, int) { viewport()->update(); }

void VersionTileGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.fillRect(event->rect(), CurrentTheme::instance().colors().dialogBackground);
    const int columns = columnCount();
    const int line = kTileHeight + kSpacing;
    const int first = std::max(0, (verticalScrollBar()->value() + event->rect().top()) / line) * columns;
    const int last = std::min(m_model->rowCount() - 1,
                              ((verticalScrollBar()->value() + event->rect().bottom()) / line + 1) * columns - 1);
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    option.direction = layoutDirection();
    option.font = font();
    for (int row = first; row <= last; ++row) {
        option.rect = tileRect(row);
        if (option.rect.intersects(event->rect()))
            m_delegate->paint(&p, option, m_model->index(row));
    }
}
VersionCheckModel::VersionCheckModel(QList<Application> applications, QObject *parent)
    : QAbstractListModel(parent), m_applications(std::move(applications))
{
    m_statuses.fill(VersionCheckModel::Status::idle, m_applications.size());
    m_versions.resize(m_applications.size());
}

int VersionCheckModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_applications.size()); }

QVariant VersionCheckModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return m_applications.at(index.row()).appName();
}

VersionCheckModel::Status VersionCheckModel::status(int row) const { return m_statuses.value(row, VersionCheckModel::Status::idle); }
std::optional<QString> VersionCheckModel::foundVersion(int row) const { return m_versions.value(row); }

void VersionCheckModel::setStatus(int row, VersionCheckModel::Status status, std::optional<QString> version)
{
    if (row < 0 || row >= m_statuses.size())
        return;
    m_statuses[row] = status;
    m_versions[row] = std::move(version);
    emit dataChanged(index(row), index(row));
}

int VersionCheckModel::doneCount() const
{
    return int(std::count_if(m_statuses.cbegin(), m_statuses.cend(), [](VersionCheckModel::Status s) {
        return s == VersionCheckModel::Status::found || s == VersionCheckModel::Status::notFound || s == VersionCheckModel::Status::error;
    }));
}

int VersionCheckModel::foundCount() const
{
    return int(std::count(m_statuses.cbegin(), m_statuses.cend(), VersionCheckModel::Status::found));
}

VersionCheckDialog::Hooks VersionCheckDialog::Hooks::fromServices()
{
    Hooks hooks;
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
    QList<Application> withStoreId;
    for (const Application &app : applications)
        if (!app.appId().isEmpty())
            withStoreId.append(app);
    m_model = new VersionCheckModel(withStoreId, this);
    auto *header = dialogHeader(translate(QStringLiteral("settings_version_check_title")), [this] { m_scope.dismiss(); });
    body()->addWidget(header);
    m_progress = plainLabel({}, 12);
    m_progress->setObjectName(QStringLiteral("versionCheckProgress"));
    setLabelColor(m_progress, CurrentTheme::instance().colors().textSecondary);
    {
        // Opaque, like the grid: the count changes after every application and must not make
        // the blurred backdrop beneath it repaint each time.
        QPalette pal = m_progress->palette();
        pal.setColor(QPalette::Window, CurrentTheme::instance().colors().dialogBackground);
        m_progress->setPalette(pal);
        m_progress->setAutoFillBackground(true);
    }
    body()->addWidget(m_progress);
    m_grid = new VersionTileGrid(m_model);
    body()->addWidget(m_grid, 1);
    refreshHeader();
    spawnDetached(run());
}

QString VersionCheckDialog::progressText() const { return m_progress->text(); }

void VersionCheckDialog::refreshHeader()
{
    QString text;
    if (m_started) {
        if (m_running)
            text = QStringLiteral("%1 / %2").arg(m_model->doneCount()).arg(m_model->rowCount());
        else if (m_model->foundCount() == 0)
            text = translate(QStringLiteral("version_check_all_up_to_date"));
        else if (m_model->foundCount() == 1)
            text = translate(QStringLiteral("version_check_found_one"));
        else
            text = translate(QStringLiteral("version_check_found_count")).replace(QStringLiteral("{count}"), QString::number(m_model->foundCount()));
    }
    m_progress->setText(text);
    m_progress->setVisible(m_started);
}

QCoro::Task<void> VersionCheckDialog::run()
{
    QPointer<VersionCheckDialog> self(this);
    const QList<Application> apps = m_model->applications();
    const Hooks hooks = m_hooks;
    DialogScope scope = m_scope;
    m_running = true;
    m_started = true;
    refreshHeader();
    for (int i = 0; i < apps.size(); ++i) {
        if (!self || !scope.isOpen())
            co_return;
        self->m_model->setStatus(i, VersionCheckModel::Status::checking);
        try {
            auto asking = hooks.newerVersion(apps[i]);
            const std::optional<QString> version = co_await std::move(asking);
            if (!self || !scope.isOpen())
                co_return;
            if (version) {
                auto creating = hooks.createVersion(apps[i]);
                co_await std::move(creating);
                if (!self)
                    co_return;
            }
            self->m_model->setStatus(i, version ? VersionCheckModel::Status::found : VersionCheckModel::Status::notFound, version);
        } catch (...) {
            if (!self || !scope.isOpen())
                co_return;
            self->m_model->setStatus(i, VersionCheckModel::Status::error);
        }
        self->refreshHeader();
        if (i + 1 < apps.size()) {
            self->m_model->setStatus(i + 1, VersionCheckModel::Status::checking);
            auto waiting = hooks.sleep(kGap);
            co_await std::move(waiting);
        }
    }
    if (!self || !scope.isOpen())
        co_return;
    self->m_running = false;
    self->refreshHeader();
}
