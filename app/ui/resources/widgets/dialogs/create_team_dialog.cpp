/*
 * Builds a one-row form for a new team and turns its input into a create request followed by a
 * switch to the new team. Each edit of the name runs refresh(), which arms or disarms the button.
 * The button and Enter both lead to create(), which starts run() as a detached coroutine. The flag
 * m_creating ties them together: it swaps the button for the spinner and keeps a second request
 * from starting.
 */
#include "resources/widgets/dialogs/create_team_dialog.h"

#include "all_services.h"
#include "resources/widgets/team/team_avatar_picker.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/spinner.h"
#include "services/portfolio/team_service.h"
#include "system/extensions/build_context_extension.h"
#include "services/errors/error_text.h"
#include "system/theme/current_theme.h"
#include "utils/toast_service.h"
#include "utils/detached.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

QCoro::Task<bool> CreateTeamDialog::show(QWidget *context, double horizontalOffset)
{
    return showYesNoDialog([horizontalOffset](DialogScope scope) { return new CreateTeamDialog(horizontalOffset, scope); }, context);
}

CreateTeamDialog::CreateTeamDialog(double horizontalOffset, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, {horizontalOffset, 16, 560}, parent), m_scope(scope)
{
    setObjectName(QStringLiteral("CreateTeamDialog"));
    const CustomThemes &c = CurrentTheme::instance().colors();
    body()->addWidget(makeTitleLine(translate(QStringLiteral("team_create")), nullptr, [this] { m_scope.close(false); }));
    body()->addWidget(dialog_look::label(translate(QStringLiteral("team_select_avatar")), 12, QFont::Normal, &dialog_look::textSecondary));
    // The picker only reports a choice; the callback stores it and hands it back so that the
    // picker shows it. An empty optional means no preset avatar.
    m_avatars = new TeamAvatarPicker(std::nullopt, [this](const std::optional<QString> &value) {
        m_avatar = value;
        m_avatars->setSelected(value);
    });
    body()->addWidget(m_avatars);
    body()->addWidget(dialog_look::label(translate(QStringLiteral("team_name")), 12, QFont::Normal, &dialog_look::textSecondary));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    LiquidGlassTextField::Config config;
    config.hintText = translate(QStringLiteral("team_name_hint"));
    config.onChanged = [this](const QString &) { refresh(); };
    config.onSubmitted = [this](const QString &) { create(); };
    m_name = new LiquidGlassTextField(config);
    m_name->setObjectName(QStringLiteral("teamNameField"));
    row->addWidget(m_name, 1);
    m_create = new LiquidGlassPillButton(translate(QStringLiteral("team_create")), {}, c.accent);
    m_create->setObjectName(QStringLiteral("teamCreateButton"));
    row->addWidget(m_create);
    m_spinner = new Spinner(18, 2);
    m_spinner->setColor(c.accent);
    m_spinner->hide();
    row->addWidget(m_spinner);
    body()->addLayout(row);
    // The name is still empty here, so the button starts without an action.
    refresh();
}

void CreateTeamDialog::refresh()
{
    // A name of blanks only counts as empty, the same test that create() applies.
    const bool ready = !m_name->text().trimmed().isEmpty();
    m_create->setVisible(!m_creating);
    m_spinner->setVisible(m_creating);
    m_create->setOnPressed(ready ? std::function<void()>([this] { create(); }) : std::function<void()>());
}

void CreateTeamDialog::create()
{
    const QString name = m_name->text().trimmed();
    // Enter in the field gets here without passing the button's state, so both conditions are
    // checked again.
    if (name.isEmpty() || m_creating)
        return;
    m_creating = true;
    refresh();
    spawnDetached(run(name, m_avatar));
}

QCoro::Task<void> CreateTeamDialog::run(QString name, std::optional<QString> avatar)
{
    // The dialog can be destroyed while a request is awaited; the pointer is then null, and no
    // member may be touched.
    QPointer<CreateTeamDialog> self(this);
    try {
        auto teams = AllServices::instance().teamService;
        if (!teams)
            throw std::runtime_error("No team service");
        auto creating = teams->createTeam(name, avatar);
        const Team team = co_await std::move(creating);
        auto switching = teams->switchTeam(team.id());
        // Waiting for the switch before closing is what lets a result of true mean that the team
        // is also active.
        co_await std::move(switching);
    } catch (...) {
        const QString text = userErrorText(std::current_exception());
        if (self) {
            ToastService().showError(text, self);
            if (self->m_scope.isOpen()) {
                self->m_creating = false;
                self->refresh();
            }
        }
        co_return;
    }
    // m_creating stays set on success, so the closing dialog can't send the request again.
    if (self && self->m_scope.isOpen())
        self->m_scope.close(true);
}
