#include "routes/settings/widgets/refresh_now_group.h"

#include "all_services.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QPainter>

using namespace settings_ui;

bool refreshBusy(const RefreshNowInputs &in) { return in.running || in.manualRunning; }

bool refreshScopeShown(const RefreshNowInputs &in) { return in.running ? in.runningMyApps : in.chosenMyApps; }

RefreshButtonState refreshButtonState(RefreshKind kind, const RefreshNowInputs &in)
{
    const bool ownKindRuns = in.running && (kind == RefreshKind::all) == in.runAll;
    if (!in.mayEdit)
        return {false, false};
    if (refreshBusy(in) && !ownKindRuns)
        return {false, false};
    return {true, ownKindRuns};
}

const QList<TuningSetting> &tuningSettings()
{
    static const QList<TuningSetting> settings{
        {QStringLiteral("settings_parallel_workers"), {1, 2, 3, 4}, AutoRefreshPreferencesService::kDefaultWorkerCount},
        {QStringLiteral("settings_keyword_pause"), {8, 16, 32, 64}, AutoRefreshPreferencesService::kDefaultKeywordPause},
        {QStringLiteral("settings_max_retries"), {2, 3, 4, 5}, AutoRefreshPreferencesService::kDefaultMaxRetries},
        {QStringLiteral("settings_worker_stagger"), {3, 5, 7, 11, 13}, AutoRefreshPreferencesService::kDefaultWorkerStagger},
    };
    return settings;
}

QString TuningSetting::label(const QString &key, int value)
{
    if (key == QLatin1String("settings_parallel_workers"))
        return QString::number(value) + QLatin1Char(' ') +
               translate(value == 1 ? QStringLiteral("settings_worker") : QStringLiteral("settings_workers"));
    if (key == QLatin1String("settings_max_retries"))
        return QString::number(value);
    return QString::number(value) + QLatin1Char('s');
}

namespace {

int storedTuning(int index)
{
    const auto &prefs = AutoRefreshPreferencesService::instance();
    switch (index) {
    case 0: return prefs.getWorkerCount();
    case 1: return prefs.getKeywordPause();
    case 2: return prefs.getMaxRetries();
    default: return prefs.getWorkerStagger();
    }
}

QCoro::Task<void> storeTuning(int index, int value)
{
    auto &prefs = AutoRefreshPreferencesService::instance();
    switch (index) {
    case 0: co_await prefs.setWorkerCount(value); break;
    case 1: co_await prefs.setKeywordPause(value); break;
    case 2: co_await prefs.setMaxRetries(value); break;
    default: co_await prefs.setWorkerStagger(value); break;
    }
}

} // namespace

RefreshNowGroup::RefreshNowGroup(Hooks hooks, bool *chosenMyApps, QWidget *parent)
    : SettingsCard(parent), m_hooks(std::move(hooks)), m_chosen(chosenMyApps)
{
    setObjectName(QStringLiteral("refreshNowGroup"));
    const CustomThemes &c = CurrentTheme::instance().colors();
    m_scopeRow = new SettingsLine;
    m_scope = new ChoiceButton;
    m_scope->setObjectName(QStringLiteral("refreshScope"));
    m_scope->setOnChosen([this](const QVariant &v) {
        *m_chosen = v.toBool();
        refresh();
    });
    m_scopeRow->setTrailing(m_scope);
    addRow(m_scopeRow);
    m_outdatedRow = new SettingsLine;
    m_outdated = new LiquidGlassPillButton({}, {}, c.accent);
    m_outdated->setObjectName(QStringLiteral("refreshOutdated"));
    m_outdatedRow->setTrailing(m_outdated);
    addRow(m_outdatedRow);
    m_allRow = new SettingsLine;
    m_all = new LiquidGlassPillButton({}, {}, c.accent);
    m_all->setObjectName(QStringLiteral("refreshAll"));
    m_allRow->setTrailing(m_all);
    addRow(m_allRow);
    m_versionRow = new SettingsLine;
    m_versionRow->setObjectName(QStringLiteral("versionCheckRow"));
    m_versionButton = new LiquidGlassPillButton({}, [this] {
        if (m_hooks.openVersionCheck)
            m_hooks.openVersionCheck();
    }, c.accent);
    m_versionRow->setTrailing(m_versionButton);
    addRow(m_versionRow);
    m_versionRow->setVisible(bool(m_hooks.openVersionCheck));
    refresh();
}

void RefreshNowGroup::setVersionCheckShown(bool shown) { m_versionRow->setVisible(shown && m_hooks.openVersionCheck); }

void RefreshNowGroup::refresh()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    RefreshNowInputs in = m_hooks.inputs ? m_hooks.inputs() : RefreshNowInputs{};
    in.chosenMyApps = *m_chosen;
    m_scopeRow->setTitle(translate(QStringLiteral("settings_refresh_scope")));
    m_scopeRow->setSubtitle(translate(QStringLiteral("settings_refresh_scope_desc")));
    const bool shown = refreshScopeShown(in);
    m_scope->setItems({{false, translate(QStringLiteral("settings_scope_all_apps"))},
                       {true, translate(QStringLiteral("settings_scope_my_apps"))}},
                      shown);
    m_scope->setLabel(translate(shown ? QStringLiteral("settings_scope_my_apps") : QStringLiteral("settings_scope_all_apps")));
    const bool busy = refreshBusy(in);
    m_scope->setInteractive(!busy);
    m_scope->setDimmed(busy ? 0.5 : 1.0);

    auto setUp = [&](SettingsLine *row, LiquidGlassPillButton *button, RefreshKind kind) {
        const bool all = kind == RefreshKind::all;
        row->setTitle(translate(all ? QStringLiteral("settings_refresh_all") : QStringLiteral("settings_refresh_outdated")));
        row->setSubtitle(translate(all ? QStringLiteral("settings_refresh_all_description")
                                       : QStringLiteral("settings_run_daily_description")));
        const RefreshButtonState state = refreshButtonState(kind, in);
        if (state.showsStop) {
            button->setLabel(translate(QStringLiteral("stop")));
            button->setColor(c.red);
            button->setIcon(glyphIcon(glyph::stop, Qt::white));
        } else {
            button->setLabel(translate(all ? QStringLiteral("settings_refresh_all_button") : QStringLiteral("settings_run_now")));
            button->setColor(c.accent);
            button->setIcon(glyphIcon(all ? glyph::refresh : glyph::play, Qt::white));
        }
        std::function<void()> action;
        if (state.enabled && state.showsStop) {
            action = [this] {
                if (m_hooks.stop)
                    m_hooks.stop();
                refresh();
            };
        } else if (state.enabled) {
            action = [this, all] {
                if (m_hooks.start)
                    m_hooks.start(all, *m_chosen);
                refresh();
            };
        }
        button->setOnPressed(action);
    };
    setUp(m_outdatedRow, m_outdated, RefreshKind::outdated);
    setUp(m_allRow, m_all, RefreshKind::all);
    m_versionRow->setTitle(translate(QStringLiteral("settings_version_check_title")));
    m_versionRow->setSubtitle(translate(QStringLiteral("settings_version_check_desc")));
    m_versionButton->setLabel(translate(QStringLiteral("settings_check_all_versions")));
    m_versionButton->setIcon(glyphIcon(glyph::update, Qt::white));
}

AdvancedGroup::AdvancedGroup(QWidget *parent) : SettingsCard(parent)
{
    setObjectName(QStringLiteral("advancedGroup"));
    m_header = new SettingsLine;
    m_header->setObjectName(QStringLiteral("advancedHeader"));
    m_chevron = new GlyphLabel(glyph::chevron, [] { return CurrentTheme::instance().colors().textSecondary; }, 16);
    m_header->setTrailing(m_chevron);
    m_header->setOnTap([this] { setExpanded(!m_expanded); });
    addRow(m_header);
    for (int i = 0; i < tuningSettings().size(); ++i) {
        auto *row = new SettingsLine;
        auto *button = new ChoiceButton;
        button->setObjectName(QStringLiteral("tuning_") + QString::number(i));
        button->setOnChosen([this, i](const QVariant &v) {
            QPointer<AdvancedGroup> self(this);
            spawnDetached([](QPointer<AdvancedGroup> group, int index, int value) -> QCoro::Task<void> {
                co_await storeTuning(index, value);
                if (group)
                    group->refresh();
            }(self, i, v.toInt()));
        });
        row->setTrailing(button);
        addRow(row);
        m_rows.append(row);
        m_buttons.append(button);
    }
    m_resetRow = new SettingsLine;
    m_resetButton = new LiquidGlassPillButton({}, [this] { reset(); }, CurrentTheme::instance().colors().accent);
    m_resetButton->setObjectName(QStringLiteral("tuningReset"));
    m_resetRow->setTrailing(m_resetButton);
    addRow(m_resetRow);
    refresh();
}

void AdvancedGroup::setExpanded(bool expanded)
{
    m_expanded = expanded;
    refresh();
}

void AdvancedGroup::reset()
{
    QPointer<AdvancedGroup> self(this);
    spawnDetached([](QPointer<AdvancedGroup> group) -> QCoro::Task<void> {
        co_await AutoRefreshPreferencesService::instance().resetWorkerTuning();
        if (group)
            group->refresh();
    }(self));
}

void AdvancedGroup::refresh()
{
    m_header->setTitle(translate(QStringLiteral("settings_section_advanced")));
    m_header->setSubtitle(translate(QStringLiteral("settings_advanced_desc")));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_chevron->setSymbol(m_expanded ? QStringLiteral("\u2304") : (rtl ? glyph::chevronBack : glyph::chevron));
    const QStringList subtitles{QStringLiteral("settings_parallel_workers_desc"), QStringLiteral("settings_keyword_pause_desc"),
                                QStringLiteral("settings_max_retries_desc"), QStringLiteral("settings_worker_stagger_desc")};
    for (int i = 0; i < m_rows.size(); ++i) {
        const TuningSetting &setting = tuningSettings().at(i);
        m_rows[i]->setTitle(translate(setting.key));
        m_rows[i]->setSubtitle(translate(subtitles[i]));
        ChoiceButton::Items items;
        for (int choice : setting.choices)
            items.append({choice, TuningSetting::label(setting.key, choice)});
        const int stored = storedTuning(i);
        m_buttons[i]->setItems(items, stored);
        m_buttons[i]->setLabel(TuningSetting::label(setting.key, stored));
        m_rows[i]->setVisible(m_expanded);
    }
    m_resetRow->setTitle(translate(QStringLiteral("settings_advanced_reset_title")));
    m_resetButton->setLabel(translate(QStringLiteral("settings_advanced_reset_button")));
    m_resetButton->setIcon(glyphIcon(glyph::restart, Qt::white));
    m_resetRow->setVisible(m_expanded);
    update();
}
