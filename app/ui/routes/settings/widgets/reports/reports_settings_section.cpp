#include "routes/settings/widgets/reports/reports_settings_section.h"

#include "all_services.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/spinner.h"
#include "routes/settings/confirm_dialog.h"
#include "routes/settings/widgets/reports/dialog/report_subscription_dialog.h"
#include "routes/settings/widgets/reports/report_subscription_tile.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace settings_ui;

namespace {

QWidget *divider() { return new DividerLine; }

bool registryMayEdit()
{
    try {
        return AllServices::instance().canEdit();
    } catch (...) {
        return true;
    }
}

} // namespace

ReportsSettingsSection::ReportsSettingsSection(MainWindowLink link, ReportsSettingsBloc::Sources sources,
                                               std::function<bool()> mayEdit, QWidget *parent)
    : QWidget(parent), m_link(std::move(link)), m_mayEdit(mayEdit ? std::move(mayEdit) : registryMayEdit)
{
    setObjectName(QStringLiteral("ReportsSettingsSection"));
    const CustomThemes &c = CurrentTheme::instance().colors();
    m_bloc = new ReportsSettingsBloc(std::move(sources), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    auto *caption = new SettingsCaption;
    caption->setText(translate(QStringLiteral("reports_title")));
    outer->addWidget(caption);
    auto *card = new SettingsCard;
    card->rows()->setSpacing(0);
    outer->addWidget(card);

    auto *header = new QWidget;
    auto *h = new QVBoxLayout(header);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(2);
    m_title = plainLabel(translate(QStringLiteral("reports_card_title")), 14);
    setLabelWeight(m_title, QFont::DemiBold);
    m_description = plainLabel(translate(QStringLiteral("reports_description")), 12);
    m_description->setWordWrap(true);
    setLabelColor(m_description, c.textSecondary);
    h->addWidget(m_title);
    h->addWidget(m_description);
    card->rows()->addWidget(header);
    card->rows()->addWidget(divider());

    auto *body = new QWidget;
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(0);
    m_spinner = new Spinner(18, 2);
    m_spinner->setColor(c.accent);
    m_spinnerBox = new QWidget;
    auto *spinnerRow = new QHBoxLayout(m_spinnerBox);
    spinnerRow->setContentsMargins(0, 16, 0, 16);
    spinnerRow->addWidget(m_spinner, 0, Qt::AlignCenter);
    b->addWidget(m_spinnerBox);
    m_failedRow = new QWidget;
    auto *f = new QHBoxLayout(m_failedRow);
    f->setContentsMargins(16, 12, 16, 12);
    m_failedText = plainLabel({}, 12);
    m_failedText->setWordWrap(true);
    setLabelColor(m_failedText, c.red);
    f->addWidget(m_failedText, 1);
    m_retry = new LiquidGlassPillButton(translate(QStringLiteral("reports_retry")),
                                        [this] { m_bloc->add(LoadReportsSettingsEvent{false}); }, c.accent);
    m_retry->setIcon(glyphIcon(glyph::refresh, Qt::white));
    f->addWidget(m_retry);
    b->addWidget(m_failedRow);
    m_bodyText = plainLabel({}, 12);
    m_bodyText->setObjectName(QStringLiteral("reportsBodyText"));
    m_bodyText->setContentsMargins(16, 14, 16, 14);
    setLabelColor(m_bodyText, c.textSecondary);
    b->addWidget(m_bodyText);
    m_list = new QWidget;
    new QVBoxLayout(m_list);
    m_list->layout()->setContentsMargins(0, 0, 0, 0);
    m_list->layout()->setSpacing(0);
    b->addWidget(m_list);
    card->rows()->addWidget(body);
    card->rows()->addWidget(divider());

    auto *footer = new QWidget;
    auto *fl = new QHBoxLayout(footer);
    fl->setContentsMargins(16, 10, 16, 10);
    m_editorFooter = new QWidget;
    auto *ef = new QHBoxLayout(m_editorFooter);
    ef->setContentsMargins(0, 0, 0, 0);
    m_addEmail = new LiquidGlassPillButton(translate(QStringLiteral("reports_add_email")), {}, c.accent);
    m_addEmail->setObjectName(QStringLiteral("reportsAddEmail"));
    m_addEmail->setIcon(glyphIcon(glyph::mail, Qt::white));
    m_addSlack = new LiquidGlassPillButton(translate(QStringLiteral("reports_add_slack")), {}, c.accent);
    m_addSlack->setObjectName(QStringLiteral("reportsAddSlack"));
    m_addSlack->setIcon(glyphIcon(glyph::hash, Qt::white));
    ef->addWidget(m_addEmail);
    ef->addWidget(m_addSlack);
    ef->addStretch(1);
    fl->addWidget(m_editorFooter, 1);
    m_viewerFooter = new QWidget;
    auto *vf = new QHBoxLayout(m_viewerFooter);
    vf->setContentsMargins(0, 0, 0, 0);
    vf->addWidget(new GlyphLabel(glyph::eye, [] { return CurrentTheme::instance().colors().textMuted; }, 12));
    m_viewerText = plainLabel(translate(QStringLiteral("reports_view_only")), 12);
    setLabelColor(m_viewerText, c.textMuted);
    vf->addWidget(m_viewerText, 1);
    fl->addWidget(m_viewerFooter, 1);
    card->rows()->addWidget(footer);

    connect(m_bloc, &BlocBase::stateChanged, this, &ReportsSettingsSection::onState);
    rebuild();
    m_bloc->add(LoadReportsSettingsEvent{false});
}

ReportsSettingsSection::~ReportsSettingsSection() { m_bloc->close(); }

QList<ReportSubscriptionTile *> ReportsSettingsSection::tiles() const
{
    QList<ReportSubscriptionTile *> list;
    for (const ReportSubscription &s : m_bloc->subscriptions())
        if (auto *tile = m_tiles.value(s.id()))
            list.append(tile);
    return list;
}

ReportSubscriptionTile *ReportsSettingsSection::tileFor(const QString &id) const { return m_tiles.value(id); }

void ReportsSettingsSection::onState()
{
    const ReportsSettingsState &state = m_bloc->state();
    switch (state.kind) {
    case ReportsSettingsState::error:
        if (state.failure)
            toastError(this, state.failure->resolve());
        break;
    case ReportsSettingsState::finishLoading:
        if (state.action) {
            static const char *keys[] = {"reports_created_toast", "reports_saved_toast", "reports_deleted_toast",
                                         "reports_test_sent_toast"};
            toastSuccess(this, translate(QString::fromLatin1(keys[int(*state.action)])));
        }
        break;
    default:
        break;
    }
    rebuild();
}

void ReportsSettingsSection::rebuild()
{
    const bool loading = m_bloc->state().kind == ReportsSettingsState::loading;
    const QList<ReportSubscription> subs = m_bloc->subscriptions();
    const bool mayEdit = m_mayEdit();
    const auto &error = m_bloc->loadError();
    m_spinnerBox->setVisible(loading && subs.isEmpty());
    const bool failed = !(loading && subs.isEmpty()) && error && subs.isEmpty();
    m_failedRow->setVisible(failed);
    if (failed)
        m_failedText->setText(translate(QStringLiteral("reports_load_failed")) +
                              (error->message() ? QLatin1Char(' ') + *error->message() : QString()));
    const bool empty = !(loading && subs.isEmpty()) && !failed && subs.isEmpty();
    m_bodyText->setVisible(empty);
    m_bodyText->setText(translate(QStringLiteral("reports_empty")));

    // Tiles: kept by id, in list order. The layout is refilled only when the ids or their order
    // changed; otherwise each tile takes its new data in place (a toggle repaints one tile).
    auto *layout = static_cast<QVBoxLayout *>(m_list->layout());
    QSet<QString> present;
    QStringList order;
    for (const ReportSubscription &s : subs) {
        present.insert(s.id());
        order.append(s.id());
    }
    const bool sameOrder = order == m_tileOrder;
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!present.contains(it.key())) {
            it.value()->deleteLater();
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    if (!sameOrder) {
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (item->widget() && item->widget()->objectName() == QLatin1String("reportDivider"))
                item->widget()->deleteLater();
            delete item;
        }
        m_tileOrder = order;
    }
    bool first = true;
    for (const ReportSubscription &s : subs) {
        ReportSubscriptionTile *tile = m_tiles.value(s.id());
        if (!tile) {
            tile = new ReportSubscriptionTile;
            m_tiles.insert(s.id(), tile);
        }
        if (!sameOrder) {
            if (!first) {
                auto *line = divider();
                line->setObjectName(QStringLiteral("reportDivider"));
                layout->addWidget(line);
            }
            layout->addWidget(tile);
        }
        first = false;
        ReportSubscriptionTile::Actions actions;
        actions.onToggle = [this, s](bool enabled) { m_bloc->add(ToggleEnabledReportsSettingsEvent{s, enabled}); };
        actions.onEdit = [this, s] { openEditor(s.channel(), s); };
        actions.onSendTest = [this, s] { m_bloc->add(SendTestReportsSettingsEvent{s}); };
        actions.onDelete = [this, s] { confirmDelete(s); };
        tile->setData(s, m_bloc->timezone(), mayEdit, m_bloc->isBusy(s.id()), m_bloc->isSending(s.id()), actions);
        tile->show();
    }
    if (m_list->isVisibleTo(this) != !subs.isEmpty())
        m_list->setVisible(!subs.isEmpty());

    if (m_editorFooter->isVisibleTo(this) != mayEdit || m_viewerFooter->isVisibleTo(this) == mayEdit) {
        m_editorFooter->setVisible(mayEdit);
        m_viewerFooter->setVisible(!mayEdit);
    }
    const bool canAdd = m_bloc->loaded() && !error;
    if (m_canAdd == canAdd)
        return;
    m_canAdd = canAdd;
    m_addEmail->setOnPressed(canAdd ? std::function<void()>([this] { openEditor(ReportChannel::email, std::nullopt); })
                                    : std::function<void()>());
    m_addSlack->setOnPressed(canAdd ? std::function<void()>([this] { openEditor(ReportChannel::slack, std::nullopt); })
                                    : std::function<void()>());
}

void ReportsSettingsSection::openEditor(ReportChannel channel, std::optional<ReportSubscription> existing)
{
    spawnDetached(_openDialog(channel, std::move(existing)));
}

QCoro::Task<void> ReportsSettingsSection::_openDialog(ReportChannel channel, std::optional<ReportSubscription> existing)
{
    QPointer<ReportsSettingsSection> self(this);
    const bool created = !existing.has_value();
    auto showing = ReportSubscriptionDialog::show(this, m_bloc->applications(), channel, m_bloc->currentUserEmail(),
                                                  existing, m_bloc->timezone(), m_link.width());
    const std::optional<ReportSubscription> saved = co_await std::move(showing);
    if (saved && self)
        self->m_bloc->add(UpsertReportsSettingsEvent{*saved, created});
}

void ReportsSettingsSection::confirmDelete(const ReportSubscription &subscription)
{
    spawnDetached(_confirmDelete(subscription));
}

QCoro::Task<void> ReportsSettingsSection::_confirmDelete(ReportSubscription subscription)
{
    QPointer<ReportsSettingsSection> self(this);
    auto asking = askConfirmation(this, translate(QStringLiteral("reports_delete_title")),
                                  translate(QStringLiteral("reports_delete_message")), translate(QStringLiteral("delete")),
                                  m_link.width());
    const bool confirmed = co_await std::move(asking);
    if (confirmed && self)
        self->m_bloc->add(DeleteReportsSettingsEvent{subscription});
}
