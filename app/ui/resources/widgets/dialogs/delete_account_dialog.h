#pragma once

#include "data/team.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/dialogs/dialog_frame.h"
#include "services/server_communication/base_server_service.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>

class LiquidGlassPillButton;
class LiquidGlassTextField;
class SettingsGroup;
class Spinner;
class QStackedWidget;

// Deletes the account in two stages: first the teams that go with it (those the user owns
// alone), then the password, used as typed: the user signs in again with it (a wrong one is
// answered here and deletes nothing), then the backend deletes the account, data and sign-in.
class DeleteAccountDialog : public DialogFrame {
    Q_OBJECT
public:
    // True when the account was deleted.
    static QCoro::Task<bool> show(QWidget *context, double horizontalOffset);

    DeleteAccountDialog(double horizontalOffset, DialogScope scope, QWidget *parent = nullptr);

    bool inPasswordStage() const { return m_passwordStage; }
    bool teamsLoading() const { return m_teamsLoading; }
    bool isDeleting() const { return m_deleting; }
    QString errorKey() const { return m_errorKey; }
    QList<Team> soleOwnerTeams() const { return m_teams; }
    SettingsGroup *soleOwnerBox() const { return m_teamsInner; }
    LiquidGlassTextField *passwordField() const { return m_password; }
    LiquidGlassPillButton *startButton() const { return m_start; }
    LiquidGlassPillButton *endButton() const { return m_end; }
    void goOn();
    void goBack();
    void deleteAccount();

private:
    QCoro::Task<void> loadTeams();
    QCoro::Task<void> run(QString password);
    void refresh();
    void rebuildTeams();

    DialogScope m_scope;
    bool m_passwordStage = false;
    bool m_teamsLoading = true;
    bool m_deleting = false;
    QString m_errorKey;
    QList<Team> m_teams;
    QStackedWidget *m_stages;
    Spinner *m_teamsSpinner;
    QLabel *m_noTeams;
    QLabel *m_teamsIntro;
    QWidget *m_teamsBox;
    SettingsGroup *m_teamsInner;
    LiquidGlassTextField *m_password;
    QLabel *m_error;
    LiquidGlassPillButton *m_start;
    LiquidGlassPillButton *m_end;
    Spinner *m_deletingSpinner;
};
