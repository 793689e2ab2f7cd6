#pragma once

#include "data/pending_invite.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QList>

class SettingsGroup;

// The invitations other teams sent to the signed-in user, each with accept and decline. Closes
// itself with true once the list is empty.
class PendingInvitesDialog : public DialogFrame {
    Q_OBJECT
public:
    // True when at least one invitation was accepted or declined; false otherwise (also when
    // dismissed).
    static QCoro::Task<bool> show(QWidget *context, QList<PendingInvite> invites);

    PendingInvitesDialog(QList<PendingInvite> invites, DialogScope scope, QWidget *parent = nullptr);

    QList<PendingInvite> invites() const { return m_invites; }
    bool changed() const { return m_changed; }
    void accept(const QString &id);
    void decline(const QString &id);

private:
    QCoro::Task<void> answer(QString id, bool accept);
    void rebuildRows();

    DialogScope m_scope;
    QList<PendingInvite> m_invites;
    bool m_changed = false;
    SettingsGroup *m_card;
};
