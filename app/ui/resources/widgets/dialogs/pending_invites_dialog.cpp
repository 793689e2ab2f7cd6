/*
 * Lists team invites with a decline and an accept button each. A button starts answer() as a
 * detached task, which waits for the server, takes the invite out of m_invites and has
 * rebuildRows() make the rows anew. m_changed records that at least one answer went through and
 * becomes the result when the title line's button closes the dialog; answering the last invite
 * closes it with true.
 */
#include "resources/widgets/dialogs/pending_invites_dialog.h"

#include "all_services.h"
#include "data/team.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "resources/widgets/team/team_avatar.h"
#include "services/server_communication/auth_server_service.h"
#include "system/extensions/build_context_extension.h"
#include "services/errors/error_text.h"
#include "system/theme/current_theme.h"
#include "utils/toast_service.h"
#include "utils/detached.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

QCoro::Task<bool> PendingInvitesDialog::show(QWidget *context, QList<PendingInvite> invites)
{
    return showYesNoDialog([invites](DialogScope scope) { return new PendingInvitesDialog(invites, scope); }, context);
}

PendingInvitesDialog::PendingInvitesDialog(QList<PendingInvite> invites, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, {0, 16, 420}, parent), m_scope(scope), m_invites(std::move(invites))
{
    setObjectName(QStringLiteral("PendingInvitesDialog"));
    body()->addWidget(makeTitleLine(translate(QStringLiteral("team_pending_invites")), nullptr, [this] { m_scope.close(m_changed); }));
    m_card = new SettingsGroup;
    body()->addWidget(m_card);
    rebuildRows();
}

void PendingInvitesDialog::rebuildRows()
{
    // Noted before setRows puts the new rows in, so the old ones can be removed afterwards.
    const QList<QWidget *> old = m_card->rows();
    QList<QWidget *> rows;
    for (const PendingInvite &invite : std::as_const(m_invites)) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("inviteRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(10);
        // The team's picture, or its initial in white on the accent.
        auto *avatar = new TeamAvatar(invite.teamName(), invite.teamAvatar(), 32, 6);
        avatar->setInitialColor(Qt::white);
        layout->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // One line each, cut with an ellipsis (the whole text in the tooltip), so a long team name
        // keeps the row's buttons in line.
        auto *name = new EllipsisText(invite.teamName());
        name->setFont(pieces::font(13, QFont::Medium));
        name->setVisible(!invite.teamName().isEmpty());
        auto *line = new EllipsisText(invite.invitedBy() + QStringLiteral(" \u00B7 ") + Team::localizedRoleString(invite.role(), translate));
        line->setFont(pieces::font(11));
        line->setTextRole(&CustomThemes::textSecondary);
        texts->addWidget(name);
        texts->addWidget(line);
        layout->addLayout(texts, 1);
        // The callbacks hold the invite's id rather than its position, which shifts as other
        // invites are answered.
        const QString id = invite.id();
        auto *decline = new LiquidGlassPillButton(translate(QStringLiteral("team_invite_decline")),
                                                  [this, id] { this->decline(id); }, dialog_look::textSecondary());
        decline->setObjectName(QStringLiteral("inviteDecline"));
        decline->setQuiet(true);
        auto *accept = new LiquidGlassPillButton(translate(QStringLiteral("team_invite_accept")),
                                                 [this, id] { this->accept(id); }, dialog_look::accent());
        accept->setObjectName(QStringLiteral("inviteAccept"));
        layout->addWidget(decline);
        layout->addWidget(accept);
        rows.append(row);
    }
    m_card->setRows(rows);
    for (QWidget *gone : old) {
        // Deletion waits for the event loop, so hiding takes the old row off the screen at once.
        gone->hide();
        gone->deleteLater(); // a row's own button may be what asked for this
    }
    relayout();
}

void PendingInvitesDialog::accept(const QString &id) { spawnDetached(answer(id, true)); }
void PendingInvitesDialog::decline(const QString &id) { spawnDetached(answer(id, false)); }

// The id is taken by value: the coroutine outlives the button's call, and the rebuild can delete
// the row whose callback held the string.
QCoro::Task<void> PendingInvitesDialog::answer(QString id, bool accepting)
{
    // The dialog can be destroyed while the request runs, so after the wait its members are
    // reached only through this pointer.
    QPointer<PendingInvitesDialog> self(this);
    // Looked up before the wait for the success message, since the invite is removed from the list
    // before that is shown.
    QString teamName;
    for (const PendingInvite &invite : std::as_const(m_invites))
        if (invite.id() == id)
            teamName = invite.teamName();
    try {
        auto endpoint = AllServices::instance().authServerService;
        // Thrown inside the try, so a missing service is reported by the same toast as a failed
        // request.
        if (!endpoint)
            throw std::runtime_error("No backend");
        if (accepting) {
            auto request = endpoint->acceptInvite(id);
            co_await std::move(request);
        } else {
            auto request = endpoint->declineInvite(id);
            co_await std::move(request);
        }
    } catch (...) {
        // On failure the invite stays in the list with its buttons and can be answered again. If
        // the dialog has gone or closed, the error is not shown.
        if (self && self->m_scope.isOpen())
            ToastService().showError(userErrorText(std::current_exception()), self);
        co_return;
    }
    if (!self || !self->m_scope.isOpen())
        co_return;
    // Filtered from the list as it is now, not from one kept before the wait, because two answers
    // may overlap. With A and B both in flight, A's return leaves B, and B's return leaves nothing
    // and closes the dialog; an older copy would bring A back.
    QList<PendingInvite> rest;
    for (const PendingInvite &invite : std::as_const(self->m_invites))
        if (invite.id() != id)
            rest.append(invite);
    self->m_invites = rest;
    self->m_changed = true;
    self->rebuildRows();
    if (accepting)
        ToastService().showSuccess(translate(QStringLiteral("team_invite_accepted")) + QLatin1Char(' ') + teamName, self);
    if (self->m_invites.isEmpty())
        self->m_scope.close(true);
}
