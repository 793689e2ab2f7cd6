/*
 * Shows competitor apps as numbered rows and reports the id of the one tapped. The view draws at
 * once from what it was given and the cached names, with placeholders for the gaps, then asks a
 * service to fill in missing records and draws again when some were fetched. refresh() builds the
 * rows from m_competitors and the name cache, so both passes share one path. A tap closes the
 * dialog before the callback runs.
 */
#include "resources/widgets/dialogs/competitor_list_dialog.h"

#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/tick_list.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "system/extensions/build_context_extension.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

// The numbered rows of the competitor list.
class CompetitorListView : public QWidget {
public:
    CompetitorListView(CompetitorListDialog *dialog, QString keyword, QList<CompetitorApp> competitors,
                       std::function<void(QString)> onTap, std::optional<StorePlatform> platform)
        : QWidget(dialog->card()), m_dialog(dialog), m_competitors(std::move(competitors)), m_onTap(std::move(onTap)),
          m_platform(platform)
    {
        setObjectName(QStringLiteral("CompetitorListView"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        QLabel *title = nullptr;
        layout->addWidget(dialog->makeTitleLine(translate(QStringLiteral("competitors_title")), &title));
        layout->addWidget(dialog_look::label(keyword, 12, QFont::Normal, &dialog_look::textMuted, this));
        m_list = new TickListView(this);
        m_list->setObjectName(QStringLiteral("competitors"));
        // Row indexes match m_competitors, because refresh() adds one row per competitor in order.
        connect(m_list, &TickListView::rowClicked, this, [this](int index) { tap(index); });
        layout->addWidget(m_list);
        auto *footer = new QHBoxLayout;
        auto *count = dialog_look::label(formatCount(m_competitors.size()) + QLatin1Char(' ') +
                                             translate(QStringLiteral("competitors_count")),
                                         12, QFont::Medium, &dialog_look::textSecondary, this);
        count->setObjectName(QStringLiteral("count"));
        footer->addWidget(count, 1);
        auto *close = new LiquidGlassPillButton(translate(QStringLiteral("close")), [this] { m_dialog->dismiss(); },
                                                dialog_look::accent(), false, this);
        close->setObjectName(QStringLiteral("close"));
        footer->addWidget(close);
        layout->addLayout(footer);
        // The rows are drawn before the fetch starts, so the dialog opens filled. The fetch may
        // call refresh() itself and needs m_list to exist by then.
        refresh();
        spawnDetached(fetchMissingCompetitors());
    }

    void tap(int index)
    {
        if (index < 0 || index >= m_competitors.size()) {
            return;
        }
        // The id and the callback are copied before dismissing, since closing may end the life of
        // this view and its members. An index outside the list has already been turned away.
        const QString id = m_competitors.at(index).appId();
        auto onTap = m_onTap;
        m_dialog->dismiss();
        if (onTap) {
            onTap(id);
        }
    }

    QList<CompetitorApp> competitors() const { return m_competitors; }

private:
    QCoro::Task<void> fetchMissingCompetitors()
    {
        DialogServices &services = DialogServices::current();
        // With no rows or no fill service there is nothing to fetch, and the first drawing stands.
        if (m_competitors.isEmpty() || !services.fillCompetitorNames) {
            co_return;
        }
        // The ids of all rows are passed, not just incomplete ones; the number that comes back
        // tells whether anything had to be asked for.
        QStringList ids;
        for (const CompetitorApp &competitor : m_competitors) {
            ids.append(competitor.appId());
        }
        QPointer<CompetitorListView> self(this);
        auto filling = services.fillCompetitorNames(ids);
        const int asked = co_await std::move(filling);
        // Nothing was missing: the rows keep what they were opened with.
        if (asked == 0 || !self || !self->m_dialog || !self->m_dialog->isOpen()) {
            co_return;
        }
        // A fetched record's icon takes the place of the row's; a record without one leaves the
        // placeholder.
        const auto cached = DialogServices::current().cachedCompetitor;
        // Changes the rows in place, so order and numbering stay. A competitor without a cached
        // record keeps its old entry, as does every row when the cache function is unset.
        for (CompetitorApp &competitor : self->m_competitors) {
            const std::optional<CompetitorApp> record = cached ? cached(competitor.appId()) : std::nullopt;
            if (record) {
                // The row takes only the icon from the record; refresh() reads the name from the
                // cache by id.
                competitor = CompetitorApp(competitor.appId(), record->iconUrl());
            }
        }
        // Needed even if no icon changed, because names may have arrived.
        self->refresh();
    }

    void refresh()
    {
        QList<TickRow> rows;
        for (int n = 0; n < m_competitors.size(); ++n) {
            const CompetitorApp &competitor = m_competitors.at(n);
            const QString name = DialogServices::current().cachedCompetitorName(competitor.appId());
            TickRow row;
            row.key = competitor.appId();
            row.mark = TickRow::Mark::none;
            // Numbering starts at 1, while the index starts at 0.
            row.leading = QString::number(n + 1);
            row.leadingWidth = 30;
            row.text = name;
            // Placeholder widths vary so that the waiting rows look like text: 120, 150 and 180
            // for the first three, then 120 again. A known name gives 0, meaning no placeholder.
            row.textSkeleton = name.isEmpty() ? 120 + 30 * (n % 3) : 0;
            row.showIcon = true;
            row.iconUrl = competitor.iconUrl();
            row.iconSkeleton = competitor.iconUrl().isEmpty();
            row.platform = m_platform;
            row.striped = (n % 2) == 1;
            row.height = 48;
            rows.append(row);
        }
        m_list->tickModel()->setRows(rows);
        // At least 48, the height of one row, so an empty list does not collapse.
        m_list->setFixedHeight(std::max(48, m_list->contentHeight(400)));
        if (m_dialog) {
            m_dialog->relayout();
        }
    }

    // Becomes null when the dialog is deleted, which the code after a wait checks before using it.
    QPointer<CompetitorListDialog> m_dialog;
    QList<CompetitorApp> m_competitors;
    std::function<void(QString)> m_onTap;
    std::optional<StorePlatform> m_platform;
    TickListView *m_list;
};

QCoro::Task<void> CompetitorListDialog::show(QWidget *context, QString keyword, QList<CompetitorApp> competitors,
                                             std::function<void(QString)> onCompetitorTap, double anchorX,
                                             std::optional<StorePlatform> platform)
{
    // Everything is captured by value for the factory. The task completes when the dialog has
    // closed, and its bool result is ignored.
    auto shown = showBlurDialog<bool>(
        [=](DialogScope scope) {
            return new CompetitorListDialog(keyword, competitors, onCompetitorTap, anchorX, platform, scope);
        },
        context);
    co_await std::move(shown);
}

CompetitorListDialog::CompetitorListDialog(QString keyword, QList<CompetitorApp> competitors,
                                           std::function<void(QString)> onCompetitorTap, double anchorX,
                                           std::optional<StorePlatform> platform, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, Placement{anchorX, 40, 400}, parent), m_view(nullptr)
{
    setObjectName(QStringLiteral("CompetitorListDialog"));
    // The view calls back into this dialog while it is being constructed, so the frame's card and
    // title line have to be usable by now.
    m_view = new CompetitorListView(this, keyword, competitors, onCompetitorTap, platform);
    body()->addWidget(m_view);
}

CompetitorListDialog::~CompetitorListDialog() = default;
