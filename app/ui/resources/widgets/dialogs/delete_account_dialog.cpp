/*
 * Walks the user through two pages, a warning with the affected teams and a password prompt, and
 * then deletes the account. The constructor builds both pages once and starts loadTeams(); from
 * then on the handlers change a few state fields and call refresh(), which derives visibility,
 * labels and button actions from them. deleteAccount() hands the password to run(), which signs in
 * again and only then asks the backend to delete. Both coroutines outlive a call into the dialog,
 * so they check after waiting that it still exists and is open before they touch it.
 */
#include "resources/widgets/dialogs/delete_account_dialog.h"

#include "all_services.h"
#include "resources/widgets/dialogs/change_password_dialog.h"
#include "resources/widgets/shared/fitting_scroll_area.h"
#include "resources/widgets/shared/kit_icon_view.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "resources/widgets/shared/spinner.h"
#include "services/auth/auth_service.h"
#include "services/auth/firebase_exception.h"
#include "services/server_communication/auth_server_service.h"
#include "system/extensions/build_context_extension.h"
#include "services/errors/error_text.h"
#include "system/theme/current_theme.h"
#include "utils/toast_service.h"
#include "utils/detached.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

QCoro::Task<bool> DeleteAccountDialog::show(QWidget *context, double horizontalOffset)
{
    return showYesNoDialog([horizontalOffset](DialogScope scope) { return new DeleteAccountDialog(horizontalOffset, scope); }, context);
}

DeleteAccountDialog::DeleteAccountDialog(double horizontalOffset, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, {horizontalOffset, 16, 420}, parent), m_scope(scope)
{
    setObjectName(QStringLiteral("DeleteAccountDialog"));
    const CustomThemes &c = CurrentTheme::instance().colors();
    // The title is a plain label without a close cross, so leaving goes through the start button,
    // which refresh() disarms while a deletion runs.
    auto *title = dialog_look::label(translate(QStringLiteral("account_delete_title")), 17, QFont::DemiBold, &dialog_look::textPrimary);
    title->setAlignment(Qt::AlignCenter);
    body()->addWidget(title);

    // The order in which the pages are added matters: refresh() selects the warning as index 0 and
    // the password page as index 1.
    m_stages = new QStackedWidget;
    auto *warning = new QWidget;
    auto *w = new QVBoxLayout(warning);
    w->setContentsMargins(0, 0, 0, 0);
    w->setSpacing(10);
    auto *warningText = dialog_look::label(translate(QStringLiteral("account_delete_warning")), 13, QFont::Normal, &dialog_look::textSecondary);
    warningText->setWordWrap(true);
    w->addWidget(warningText);
    m_teamsSpinner = new Spinner(20, 2);
    m_teamsSpinner->setColor(c.accent);
    w->addWidget(m_teamsSpinner, 0, Qt::AlignHCenter);
    m_noTeams = dialog_look::label(translate(QStringLiteral("account_delete_no_sole_teams")), 13, QFont::Normal, &dialog_look::textPrimary);
    m_noTeams->setWordWrap(true);
    w->addWidget(m_noTeams);
    m_teamsIntro = dialog_look::label(translate(QStringLiteral("account_delete_teams_to_delete")), 13, QFont::Normal, &dialog_look::textPrimary);
    m_teamsIntro->setWordWrap(true);
    w->addWidget(m_teamsIntro);
    auto *scroll = new FittingScrollArea;
    scroll->setMaximumHeight(180);
    m_teamsInner = new SettingsGroup; // a framed box with thin dividers between the teams
    scroll->setWidget(m_teamsInner);
    // The scroll area is what gets shown or hidden, while the rows go into m_teamsInner inside it.
    // Past 180 pixels the list scrolls instead of making the card taller.
    m_teamsBox = scroll;
    w->addWidget(m_teamsBox);
    m_stages->addWidget(warning);

    auto *passwordStage = new QWidget;
    auto *pw = new QVBoxLayout(passwordStage);
    pw->setContentsMargins(3, 3, 3, 3); // room for the field's focus ring inside the stage
    pw->setSpacing(10);
    auto *prompt = dialog_look::label(translate(QStringLiteral("account_delete_password_prompt")), 13, QFont::Normal, &dialog_look::textPrimary);
    prompt->setWordWrap(true);
    pw->addWidget(prompt);
    LiquidGlassTextField::Config config;
    config.hintText = translate(QStringLiteral("auth_password_hint"));
    config.obscureText = true;
    // Enter takes the same path as the red button, and deleteAccount() does the checks for both.
    config.onSubmitted = [this](const QString &) { deleteAccount(); };
    m_password = new LiquidGlassTextField(config);
    m_password->setObjectName(QStringLiteral("deletePassword"));
    pw->addWidget(m_password);
    m_error = dialog_look::label({}, 12, QFont::Normal, &dialog_look::red);
    m_error->setWordWrap(true);
    pw->addWidget(m_error);
    pw->addStretch(1);
    m_stages->addWidget(passwordStage);
    body()->addWidget(m_stages);

    auto *row = new QHBoxLayout;
    // Both buttons start without label and action because these depend on the page; refresh()
    // fills them in below.
    m_start = new LiquidGlassPillButton({}, {}, dialog_look::textSecondary());
    m_start->setObjectName(QStringLiteral("deleteStart"));
    m_end = new LiquidGlassPillButton({}, {}, dialog_look::red());
    m_end->setObjectName(QStringLiteral("deleteEnd"));
    m_deletingSpinner = new Spinner(18, 2);
    m_deletingSpinner->setColor(c.red);
    row->addWidget(m_start, 1);
    row->addWidget(m_end, 1);
    // The spinner has the same stretch as m_end and only one of the two is visible at a time, so
    // m_start keeps its half of the row when they swap.
    row->addWidget(m_deletingSpinner, 1, Qt::AlignCenter);
    body()->addLayout(row);
    // m_teamsLoading starts as true, so this first pass shows the spinner and leaves the continue
    // button without an action until loadTeams() ends.
    refresh();
    spawnDetached(loadTeams());
}

// Replaces the rows of the team box with one row for each entry of m_teams. The old rows are
// collected first and deleted only after setRows() has put the new ones in their place.
void DeleteAccountDialog::rebuildTeams()
{
    const QList<QWidget *> old = m_teamsInner->rows();
    QList<QWidget *> rows;
    for (const Team &team : m_teams) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("soleOwnerTeam"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(12, 8, 12, 8);
        h->addWidget(new KitIconView(KitIcon::people, 14, &CustomThemes::textSecondary), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(dialog_look::label(team.name(), 13, QFont::Normal, &dialog_look::textPrimary));
        const int count = team.memberCount();
        // A team with a count of 1 has nobody else in it, so the warning is left out. With a count
        // of 3 the placeholder {count} in the translated text becomes 3.
        if (count > 1) {
            auto *warn = dialog_look::label(
                translate(QStringLiteral("account_delete_team_member_warning")).replace(QStringLiteral("{count}"), QString::number(count)),
                11, QFont::Normal, &dialog_look::red);
            warn->setObjectName(QStringLiteral("memberWarning"));
            warn->setWordWrap(true);
            texts->addWidget(warn);
        }
        h->addLayout(texts, 1);
        rows.append(row);
    }
    m_teamsInner->setRows(rows);
    qDeleteAll(old);
}

// Brings the widgets in line with the state fields. It has to run after every change to them,
// since nothing else updates labels, visibility or actions.
void DeleteAccountDialog::refresh()
{
    m_stages->setCurrentIndex(m_passwordStage ? 1 : 0);
    m_teamsSpinner->setVisible(m_teamsLoading);
    // An empty m_teams alone doesn't mean that there are no such teams: while loading it is empty
    // too, so both conditions are needed.
    m_noTeams->setVisible(!m_teamsLoading && m_teams.empty());
    m_teamsIntro->setVisible(!m_teamsLoading && !m_teams.empty());
    m_teamsBox->setVisible(!m_teamsLoading && !m_teams.empty());
    m_error->setText(m_errorKey.isEmpty() ? QString() : translate(m_errorKey));
    m_error->setVisible(!m_errorKey.isEmpty());
    m_start->setLabel(translate(m_passwordStage ? QStringLiteral("account_delete_back") : QStringLiteral("cancel")));
    // An empty function disables going back or cancelling during the deletion. Otherwise the
    // lambda reads m_passwordStage at the time of the press and either returns to the warning or
    // closes with false.
    m_start->setOnPressed(m_deleting ? std::function<void()>()
                                     : [this] {
                                           if (m_passwordStage)
                                               goBack();
                                           else
                                               m_scope.close(false);
                                       });
    m_end->setVisible(!m_deleting);
    m_deletingSpinner->setVisible(m_deleting);
    m_end->setLabel(translate(m_passwordStage ? QStringLiteral("account_delete_button") : QStringLiteral("account_delete_continue")));
    if (m_passwordStage)
        m_end->setOnPressed([this] { deleteAccount(); });
    else
        m_end->setOnPressed(m_teamsLoading ? std::function<void()>() : [this] { goOn(); });
    // A stacked widget asks for the height of its tallest page. Fixing it to the current page lets
    // the card shrink and grow with the stage, and relayout() then places the card anew.
    m_stages->setFixedHeight(m_stages->currentWidget()->sizeHint().height());
    relayout();
}

QCoro::Task<void> DeleteAccountDialog::loadTeams()
{
    QPointer<DeleteAccountDialog> self(this);
    try {
        auto endpoint = AllServices::instance().authServerService;
        if (!endpoint)
            throw std::runtime_error("No backend");
        auto request = endpoint->getSoleOwnerTeams();
        QList<Team> teams = co_await std::move(request);
        // The answer may come after the dialog was closed or destroyed, and it is dropped then.
        if (!self || !self->m_scope.isOpen())
            co_return;
        self->m_teams = std::move(teams);
        self->m_teamsLoading = false;
        // The rows must exist before refresh() measures the page, or the height would be taken
        // from the old content.
        self->rebuildTeams();
    } catch (...) {
        // The same check is needed on the failing path, because the catch block writes to members
        // as well.
        if (!self || !self->m_scope.isOpen())
            co_return;
        self->m_teamsLoading = false;
        ToastService().showError(userErrorText(std::current_exception()), self);
    }
    self->refresh();
}

void DeleteAccountDialog::goOn()
{
    if (m_teamsLoading || m_deleting)
        return;
    m_passwordStage = true;
    refresh();
    // The focus is set after refresh() has made the password page current, so typing goes straight
    // into the field.
    m_password->editor()->setFocus();
}

void DeleteAccountDialog::goBack()
{
    if (m_deleting)
        return;
    m_passwordStage = false;
    // Without this the old message would still stand under the field when the user comes back to
    // this page.
    m_errorKey.clear();
    refresh();
}

void DeleteAccountDialog::deleteAccount()
{
    // Enter in the field doesn't depend on the button's visibility, so a second press during a
    // running deletion is stopped here.
    if (!m_passwordStage || m_deleting)
        return;
    const QString password = m_password->text(); // used as typed, blanks included
    if (password.isEmpty())
        return;
    // Setting the flag before the coroutine starts closes the window for a second run; refresh()
    // then shows the spinner and drops the old error.
    m_deleting = true;
    m_errorKey.clear();
    refresh();
    spawnDetached(run(password));
}

// Takes the password by value, so it stays valid for the whole coroutine. Failures are kept in
// failure rather than handled in each catch block, and one shared ending after both steps decides
// between closing, an inline error and a toast.
QCoro::Task<void> DeleteAccountDialog::run(QString password)
{
    QPointer<DeleteAccountDialog> self(this);
    // The failure's inline error key, or empty for one shown as a toast.
    QString errorKey;
    std::exception_ptr failure;
    try {
        // Signing in again checks the password before anything is deleted, and gives the backend
        // the freshly signed-in token it asks for before it deletes.
        auto again = AuthService::instance().reauthenticate(password);
        co_await std::move(again);
    } catch (const FirebaseAuthException &) {
        // The password check words it as changing the password does.
        const QString key = userError(std::current_exception(), ErrorUse::passwordChange).key;
        // Only two keys are shown inline: a wrong password gets this dialog's own wording, and too
        // many requests keeps its key. Other keys become empty, which sends the failure to the
        // toast below.
        errorKey = key == QLatin1String("auth_error_wrong_password") ? QStringLiteral("account_delete_invalid_password")
                   : key == QLatin1String("auth_error_too_many_requests") ? key
                                                                           : QString();
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // The delete request is sent only when signing in again succeeded, so a wrong password ends
    // before this point.
    if (!failure) {
        try {
            auto endpoint = AllServices::instance().authServerService;
            if (!endpoint)
                throw std::runtime_error("No backend");
            auto request = endpoint->deleteAccount(password);
            co_await std::move(request);
        } catch (const UnauthorizedException &) {
            // A refusal by the backend is shown under the field just like a wrong password at
            // sign-in.
            errorKey = QStringLiteral("account_delete_invalid_password");
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The dialog may have gone during either wait, so this check stands before the first use of a
    // member.
    if (!self || !self->m_scope.isOpen())
        co_return;
    // On success m_deleting is left set, which keeps the buttons inert while the dialog closes.
    if (!failure) {
        self->m_scope.close(true);
        co_return;
    }
    // After a failure the password page becomes usable again. The flag is cleared before
    // refresh(), which would otherwise leave the spinner in place of the button.
    self->m_deleting = false;
    if (errorKey.isEmpty())
        ToastService().showError(userErrorText(failure), self);
    else
        self->m_errorKey = errorKey;
    self->refresh();
}
