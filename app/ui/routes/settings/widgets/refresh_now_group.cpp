/*
 * Builds two groups of settings rows: one starts or stops refreshes, the other edits tuning values
 * behind a collapsible header. The constructors create the rows with empty titles, and render()
 * fills in text, choices, colours and visibility from GlobalSettingsValues. User input goes the
 * other way, as events added to the bloc; the handlers change no row directly, and new state
 * arrives with the next render(). TurningChevron is the header's arrow, which animates by itself
 * between closed and open.
 */
#include "routes/settings/widgets/refresh_now_group.h"
#include "resources/widgets/shared/motion.h"

#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/settings/settings_row.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

RefreshNowGroup::RefreshNowGroup(GlobalSettingsBloc *bloc, std::function<void()> openVersionCheck, QWidget *parent)
    : SettingsGroup({}, parent), m_bloc(bloc)
{
    setObjectName(QStringLiteral("refreshNowGroup"));
    const QColor accent = CurrentTheme::instance().colors().accent;
    // The values are 0 for all apps and 1 for my apps, as render() lists them, so the event
    // carries true for my apps.
    m_scope = new LiquidGlassDropdown(QString(), {}, QVariant(), [this](const QVariant &value) {
        m_bloc->add(ChooseRefreshScopeGlobalSettingsEvent{value.toInt() != 0});
    });
    m_scope->setObjectName(QStringLiteral("refreshScope"));
    m_scopeDim = new QGraphicsOpacityEffect(m_scope);
    m_scopeDim->setOpacity(1.0);
    m_scope->setGraphicsEffect(m_scopeDim);
    m_scopeRow = new SettingsRow(QString(), m_scope);
    addRow(m_scopeRow);
    m_outdated = new LiquidGlassPillButton({}, {}, accent);
    m_outdated->setObjectName(QStringLiteral("refreshOutdated"));
    m_outdatedRow = new SettingsRow(QString(), m_outdated);
    addRow(m_outdatedRow);
    m_all = new LiquidGlassPillButton({}, {}, accent);
    m_all->setObjectName(QStringLiteral("refreshAll"));
    m_allRow = new SettingsRow(QString(), m_all);
    addRow(m_allRow);
    // Unlike the two refresh buttons, this one gets its action here for good; render() changes
    // only its label, colour and icon.
    m_versionButton = new LiquidGlassPillButton({}, std::move(openVersionCheck), accent);
    m_versionButton->setObjectName(QStringLiteral("versionCheckButton"));
    m_versionRow = new SettingsRow(QString(), m_versionButton);
    m_versionRow->setObjectName(QStringLiteral("versionCheckRow"));
    addRow(m_versionRow);
}

// Serves both refresh rows. Label and action come from the same state, so a button that reads stop
// cannot start a refresh. The outdated button starts with false and the all button with true,
// while stopping sends the same event from either.
void RefreshNowGroup::renderButton(SettingsRow *row, LiquidGlassPillButton *button, RefreshKind kind, const RefreshNowInputs &in)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const bool all = kind == RefreshKind::all;
    row->setTitle(translate(all ? QStringLiteral("settings_refresh_all") : QStringLiteral("settings_refresh_outdated")));
    row->setSubtitle(translate(all ? QStringLiteral("settings_refresh_all_description") : QStringLiteral("settings_run_daily_description")));
    const RefreshButtonState state = refreshButtonState(kind, in);
    if (state.showsStop) {
        button->setLabel(translate(QStringLiteral("stop")));
        button->setColor(c.red);
        button->setIcon(KitIcon::stop);
    } else {
        button->setLabel(translate(all ? QStringLiteral("settings_refresh_all_button") : QStringLiteral("settings_run_now")));
        button->setColor(c.accent);
        button->setIcon(all ? KitIcon::refresh : KitIcon::play);
    }
    // Stays empty when the state is not enabled, which takes away the action of an earlier render;
    // a stop label can therefore be shown without a working click.
    std::function<void()> action;
    if (state.enabled && state.showsStop)
        action = [this] { m_bloc->add(StopRefreshGlobalSettingsEvent{}); };
    else if (state.enabled)
        action = [this, all] { m_bloc->add(StartRefreshGlobalSettingsEvent{all}); };
    button->setOnPressed(action);
}

void RefreshNowGroup::render(const GlobalSettingsValues &v)
{
    const RefreshNowInputs &in = v.refresh;
    m_scopeRow->setTitle(translate(QStringLiteral("settings_refresh_scope")));
    m_scopeRow->setSubtitle(translate(QStringLiteral("settings_refresh_scope_desc")));
    const bool shown = refreshScopeShown(in);
    m_scope->setItems({{0, translate(QStringLiteral("settings_scope_all_apps"))}, {1, translate(QStringLiteral("settings_scope_my_apps"))}});
    m_scope->setValue(shown ? 1 : 0);
    m_scope->setLabel(translate(shown ? QStringLiteral("settings_scope_my_apps") : QStringLiteral("settings_scope_all_apps")));
    // While a refresh runs the scope is the running one's: drawn at half strength, taking no input.
    const bool busy = refreshBusy(in);
    m_scope->setEnabled(!busy);
    m_scopeDim->setOpacity(busy ? 0.5 : 1.0);
    renderButton(m_outdatedRow, m_outdated, RefreshKind::outdated, in);
    renderButton(m_allRow, m_all, RefreshKind::all, in);
    m_versionRow->setVisible(v.versionCheckShown);
    m_versionRow->setTitle(translate(QStringLiteral("settings_version_check_title")));
    m_versionRow->setSubtitle(translate(QStringLiteral("settings_version_check_desc")));
    m_versionButton->setLabel(translate(QStringLiteral("settings_check_all_versions")));
    m_versionButton->setColor(CurrentTheme::instance().colors().accent);
    m_versionButton->setIcon(KitIcon::download);
}

// ---- TurningChevron ----

TurningChevron::TurningChevron(QWidget *parent) : QWidget(parent)
{
    setFixedSize(16, 16);
    m_turn = new QVariantAnimation(this);
    m_turn->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void TurningChevron::setOpen(bool open)
{
    // AdvancedGroup::render() calls this on each pass; without the check an unchanged state would
    // restart the turn.
    if (open == m_open)
        return;
    m_open = open;
    // A qreal like m_angle, because the animation interpolates between values of the same type.
    const qreal target = open ? 90 : 0;
    m_turn->stop();
    // With no duration the arrow jumps straight to its target; the stop above keeps a running turn
    // from overwriting that angle.
    if (Motion::ms(turnMs) <= 0) {
        m_angle = target;
        update();
        return;
    }
    // Starting from the present angle avoids a jump: closing at 60 degrees runs from 60 to 0, not
    // from 90, over the full duration.
    m_turn->setStartValue(m_angle);
    m_turn->setEndValue(target);
    m_turn->setDuration(Motion::ms(turnMs));
    m_turn->start();
}

void TurningChevron::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // QRectF gives the true centre (8, 8) of the 16 x 16 widget; QRect::center() would round to
    // (7, 7) and the arrow would turn off centre.
    const QPointF centre = QRectF(rect()).center();
    if (layoutDirection() == Qt::RightToLeft) {
        // Mirrored: it points to the left and turns the other way, to end pointing down too.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    // Moving the centre to the origin and back makes the rotation turn around it; 90 degrees takes
    // the right-pointing arrow clockwise to point down.
    p.translate(centre);
    p.rotate(m_angle);
    p.translate(-centre);
    paintKitIcon(p, KitIcon::chevronRight, QRectF(rect()), CurrentTheme::instance().colors().textSecondary);
}

// ---- AdvancedGroup ----

AdvancedGroup::AdvancedGroup(GlobalSettingsBloc *bloc, QWidget *parent) : SettingsGroup({}, parent), m_bloc(bloc)
{
    setObjectName(QStringLiteral("advancedGroup"));
    m_chevron = new TurningChevron;
    m_header = new SettingsRow(QString(), m_chevron, [this] { m_bloc->add(ToggleAdvancedGlobalSettingsEvent{}); });
    m_header->setObjectName(QStringLiteral("advancedHeader"));
    addRow(m_header);
    // Rows and buttons are appended in the order of tuningSettings(), and render() relies on that:
    // index i means the same setting in m_rows, m_buttons, tuningSettings() and v.tuning.
    for (int i = 0; i < tuningSettings().size(); ++i) {
        const GlobalSetting setting = tuningSettings().at(i).setting;
        // The setting is captured by value, since the local ends with each pass of the loop while
        // the handler lives on.
        auto *button = new LiquidGlassDropdown(QString(), {}, QVariant(), [this, setting](const QVariant &value) {
            m_bloc->add(StoreGlobalSettingsEvent{setting, value.toInt()});
        });
        button->setObjectName(QStringLiteral("tuning_") + QString::number(i));
        auto *row = new SettingsRow(QString(), button);
        addRow(row);
        m_rows.append(row);
        m_buttons.append(button);
    }
    m_resetButton = new LiquidGlassPillButton({}, [this] { m_bloc->add(ResetTuningGlobalSettingsEvent{}); },
                                              CurrentTheme::instance().colors().accent);
    m_resetButton->setObjectName(QStringLiteral("tuningReset"));
    m_resetRow = new SettingsRow(QString(), m_resetButton);
    addRow(m_resetRow);
}

void AdvancedGroup::render(const GlobalSettingsValues &v)
{
    m_expanded = v.advancedExpanded;
    m_header->setTitle(translate(QStringLiteral("settings_section_advanced")));
    m_header->setSubtitle(translate(QStringLiteral("settings_advanced_desc")));
    m_chevron->setOpen(m_expanded);
    for (int i = 0; i < m_rows.size(); ++i) {
        const TuningSetting &setting = tuningSettings().at(i);
        m_rows[i]->setTitle(translate(setting.key));
        m_rows[i]->setSubtitle(translate(setting.subtitleKey));
        QList<GlassOption> items;
        for (int choice : setting.choices)
            items.append({choice, TuningSetting::label(setting.setting, choice)});
        const int stored = v.tuning[std::size_t(i)];
        m_buttons[i]->setItems(items);
        m_buttons[i]->setValue(stored);
        // Made from the stored value itself rather than looked up in the items, so it does not
        // depend on that value being among the choices.
        m_buttons[i]->setLabel(TuningSetting::label(setting.setting, stored));
        // Only the tuning rows and the reset row follow m_expanded; the header is left visible so
        // that a click can open the group again.
        m_rows[i]->setVisible(m_expanded);
    }
    m_resetRow->setTitle(translate(QStringLiteral("settings_advanced_reset_title")));
    m_resetButton->setLabel(translate(QStringLiteral("settings_advanced_reset_button")));
    m_resetButton->setColor(CurrentTheme::instance().colors().accent);
    m_resetButton->setIcon(KitIcon::refresh);
    m_resetRow->setVisible(m_expanded);
}
