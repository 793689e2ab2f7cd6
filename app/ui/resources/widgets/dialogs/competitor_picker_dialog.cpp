/*
 * Builds a modal tick list of competitors and hands back the ids the user ticked, in tick order. A
 * click on a row goes through toggle() and typing goes through setSearch(); both change one member
 * and then call refresh(), which rebuilds the rows, the counter and the layout from m_ids,
 * m_selected, m_search and m_positions. Names and icons come from the cache behind DialogServices,
 * so the first refresh() may show placeholders. A detached task then asks for the names of all ids
 * and refreshes once more if the dialog is still open.
 */
#include "resources/widgets/dialogs/competitor_picker_dialog.h"

#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/tick_list.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_search_bar.h"
#include "system/extensions/build_context_extension.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The cached record of a competitor, when there is one.
std::optional<CompetitorApp> cachedRecord(const QString &id)
{
    const auto cached = DialogServices::current().cachedCompetitor;
    return cached ? cached(id) : std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QStringList>> CompetitorPickerDialog::show(QWidget *context, QStringList competitorIds,
                                                                     QStringList selectedIds,
                                                                     QMap<QString, int> positions, int maximum,
                                                                     double anchorX,
                                                                     std::optional<StorePlatform> platform)
{
    // The builder captures every argument by value, so it does not depend on this function's
    // parameters, which are gone once the task has been returned.
    return showBlurDialog<QStringList>(
        [=](DialogScope scope) {
            return new CompetitorPickerDialog(competitorIds, selectedIds, positions, maximum, anchorX, platform, scope);
        },
        context);
}

CompetitorPickerDialog::CompetitorPickerDialog(QStringList competitorIds, QStringList selectedIds,
                                               QMap<QString, int> positions, int maximum, double anchorX,
                                               std::optional<StorePlatform> platform, DialogScope scope,
                                               QWidget *parent)
    : DialogFrame(scope, Placement{anchorX, 40, 420}, parent), m_ids(std::move(competitorIds)),
      m_positions(std::move(positions)), m_maximum(maximum), m_platform(platform)
{
    setObjectName(QStringLiteral("CompetitorPickerDialog"));
    // Repeated ids are dropped here and toggle() appends only absent ones, so m_selected never
    // holds an id twice. The counter and the limit, which use its size, rely on that.
    for (const QString &id : selectedIds) {
        if (!m_selected.contains(id)) {
            m_selected.append(id);
        }
    }
    QVBoxLayout *layout = body();
    // The title line's button and the done button both close with the current ticks, even when
    // there are none, so an empty list is a real answer here.
    layout->addWidget(makeTitleLine(translate(QStringLiteral("chart_select_competitors")), nullptr,
                                    [this] { closeWith(QVariant::fromValue(m_selected)); }));
    LiquidGlassSearchBar::Config config;
    config.onChanged = [this](const QString &text) { setSearch(text); };
    config.expand = true;
    auto *search = new LiquidGlassSearchBar(config, card());
    search->setObjectName(QStringLiteral("search"));
    layout->addWidget(search);
    m_list = new TickListView(card());
    m_list->setObjectName(QStringLiteral("competitors"));
    connect(m_list, &TickListView::rowClicked, this, [this](int index) { toggle(m_list->tickModel()->row(index).key); });
    layout->addWidget(m_list);
    auto *footer = new QHBoxLayout;
    m_count = dialog_look::label(QString(), 12, QFont::Medium, &dialog_look::textSecondary, card());
    m_count->setObjectName(QStringLiteral("count"));
    footer->addWidget(m_count, 1);
    auto *done = new LiquidGlassPillButton(translate(QStringLiteral("chart_done")),
                                           [this] { closeWith(QVariant::fromValue(m_selected)); },
                                           dialog_look::accent(), false, card());
    done->setObjectName(QStringLiteral("done"));
    footer->addWidget(done);
    layout->addLayout(footer);
    refresh();
    // Comes last because refresh() needs m_list and m_count, and the task calls refresh() again
    // when the names have arrived.
    spawnDetached(fetchMissingCompetitors());
}

QString CompetitorPickerDialog::displayName(const QString &id) const
{
    // Falls back to the id, so a competitor without a cached name can still be found by typing
    // part of its id, although its row shows "...".
    const QString name = DialogServices::current().cachedCompetitorName(id);
    return name.isEmpty() ? id : name;
}

QStringList CompetitorPickerDialog::filteredIds() const
{
    QStringList ids;
    const QString needle = m_search.toLower();
    for (const QString &id : m_ids) {
        if (needle.isEmpty() || displayName(id).toLower().contains(needle)) {
            ids.append(id);
        }
    }
    // Ids without a position count as 999999 and go to the end. The stable sort keeps the given
    // order among equals: with positions b=3 and c=1, the ids a, b, c, d become c, b, a, d.
    std::stable_sort(ids.begin(), ids.end(), [this](const QString &a, const QString &b) {
        return m_positions.value(a, 999999) < m_positions.value(b, 999999);
    });
    return ids;
}

void CompetitorPickerDialog::setSearch(const QString &text)
{
    m_search = text;
    refresh();
}

void CompetitorPickerDialog::toggle(const QString &id)
{
    // Unticking works even at the limit; a new tick beyond m_maximum is ignored. The id is read
    // only before refresh(), which replaces the rows it may come from.
    if (m_selected.removeOne(id)) {
        refresh();
        return;
    }
    if (m_selected.size() < m_maximum) {
        m_selected.append(id);
        refresh();
    }
}

QCoro::Task<void> CompetitorPickerDialog::fetchMissingCompetitors()
{
    DialogServices &services = DialogServices::current();
    if (m_ids.isEmpty() || !services.fillCompetitorNames) {
        co_return;
    }
    // The dialog can be closed or destroyed while the names are loading, so after the co_await it
    // is reached only through this guarded pointer.
    QPointer<CompetitorPickerDialog> self(this);
    auto filling = services.fillCompetitorNames(m_ids);
    co_await std::move(filling);
    if (self && self->isOpen()) {
        self->refresh();
    }
}

void CompetitorPickerDialog::refresh()
{
    QList<TickRow> rows;
    const QStringList ids = filteredIds();
    for (int i = 0; i < ids.size(); ++i) {
        const QString &id = ids.at(i);
        const std::optional<CompetitorApp> record = cachedRecord(id);
        const QString name = record ? record->appName() : QString();
        TickRow row;
        row.key = id;
        row.text = name.isEmpty() ? QStringLiteral("...") : name;
        row.ticked = m_selected.contains(id);
        // At the limit the unticked rows are disabled while ticked ones stay enabled, so the user
        // can still free a place. With a maximum of 5 and 5 ticks, only those 5 rows are enabled.
        row.enabled = row.ticked || m_selected.size() < m_maximum;
        row.showIcon = true;
        row.iconSize = 24;
        row.platform = m_platform;
        if (record) {
            row.iconUrl = record->iconUrl();
        }
        // Without this check an id with no known position would get a badge with rank 0, the map's
        // default value.
        if (m_positions.contains(id)) {
            row.badges = {{TickBadge::Kind::rank, m_positions.value(id), {}, 50}};
        }
        row.mediumText = true;
        row.striped = (i % 2) == 1;
        row.height = 42;
        rows.append(row);
    }
    m_list->tickModel()->setRows(rows);
    // Keeps the height of one row when the search matches nothing, so the list does not collapse.
    m_list->setFixedHeight(std::max(42, m_list->contentHeight(350)));
    m_count->setText(QString::number(m_selected.size()) + QStringLiteral(" / ") + QString::number(m_maximum));
    relayout();
}
