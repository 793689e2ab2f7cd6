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

namespace {

QString textOf(const std::optional<Json> &record, const char *key)
{
    if (!record || !record->is_object()) {
        return QString();
    }
    auto it = record->find(key);
    return it != record->end() && it->is_string() ? jsonString(*it) : QString();
}

} // namespace

// The numbered rows of the competitor list.
class CompetitorListView : public QWidget {
public:
    CompetitorListView(CompetitorListDialog *dialog, QString keyword, QList<CompetitorMini> competitors,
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
        const auto cached = DialogServices::current().cachedCompetitor;
        for (const CompetitorMini &competitor : m_competitors) {
            if (cached && !textOf(cached(competitor.appId()), "appName").isEmpty()) {
                m_known.insert(competitor.appId());
            }
        }
        refresh();
        spawnDetached(fetchMissingCompetitors());
    }

    void tap(int index)
    {
        if (index < 0 || index >= m_competitors.size()) {
            return;
        }
        const QString id = m_competitors.at(index).appId();
        auto onTap = m_onTap;
        m_dialog->dismiss();
        if (onTap) {
            onTap(id);
        }
    }

    QList<CompetitorMini> competitors() const { return m_competitors; }

private:
    QCoro::Task<void> fetchMissingCompetitors()
    {
        QStringList missing;
        for (const CompetitorMini &competitor : m_competitors) {
            if (!m_known.contains(competitor.appId())) {
                missing.append(competitor.appId());
            }
        }
        DialogServices &services = DialogServices::current();
        if (missing.isEmpty() || !services.competitorsBulk) {
            co_return;
        }
        QPointer<CompetitorListView> self(this);
        auto fetching = services.competitorsBulk(missing);
        const QList<Json> records = co_await std::move(fetching);
        for (const Json &record : records) {
            auto it = record.find("appId");
            if (it != record.end() && it->is_string() && !it->get<std::string>().empty()) {
                DialogServices::current().cacheCompetitorLocally(jsonString(*it), record);
            }
        }
        if (!self || !self->m_dialog || !self->m_dialog->isOpen()) {
            co_return;
        }
        const auto cached = DialogServices::current().cachedCompetitor;
        for (CompetitorMini &competitor : self->m_competitors) {
            const std::optional<Json> record = cached ? cached(competitor.appId()) : std::nullopt;
            if (record) {
                const bool hasIcon = record->is_object() && record->contains("iconUrl");
                competitor = CompetitorMini(competitor.appId(),
                                            hasIcon ? textOf(record, "iconUrl") : competitor.iconUrl());
            }
        }
        self->refresh();
    }

    void refresh()
    {
        const auto cached = DialogServices::current().cachedCompetitor;
        QList<TickRow> rows;
        for (int n = 0; n < m_competitors.size(); ++n) {
            const CompetitorMini &competitor = m_competitors.at(n);
            const QString name = cached ? textOf(cached(competitor.appId()), "appName") : QString();
            TickRow row;
            row.key = competitor.appId();
            row.mark = TickRow::Mark::none;
            row.leading = QString::number(n + 1);
            row.leadingWidth = 30;
            row.text = name;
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
        m_list->setFixedHeight(std::max(48, m_list->contentHeight(400)));
        if (m_dialog) {
            m_dialog->relayout();
        }
    }

    QPointer<CompetitorListDialog> m_dialog;
    QList<CompetitorMini> m_competitors;
    std::function<void(QString)> m_onTap;
    std::optional<StorePlatform> m_platform;
    QSet<QString> m_known;
    TickListView *m_list;
};

QCoro::Task<void> CompetitorListDialog::show(QWidget *context, QString keyword, QList<CompetitorMini> competitors,
                                             std::function<void(QString)> onCompetitorTap, double anchorX,
                                             std::optional<StorePlatform> platform)
{
    auto shown = showBlurDialog<bool>(
        [=](DialogScope scope) {
            return new CompetitorListDialog(keyword, competitors, onCompetitorTap, anchorX, platform, scope);
        },
        context);
    co_await std::move(shown);
}

CompetitorListDialog::CompetitorListDialog(QString keyword, QList<CompetitorMini> competitors,
                                           std::function<void(QString)> onCompetitorTap, double anchorX,
                                           std::optional<StorePlatform> platform, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, Placement{anchorX, 40, 400}, parent), m_view(nullptr)
{
    setObjectName(QStringLiteral("CompetitorListDialog"));
    m_view = new CompetitorListView(this, keyword, competitors, onCompetitorTap, platform);
    body()->addWidget(m_view);
}

CompetitorListDialog::~CompetitorListDialog() = default;
