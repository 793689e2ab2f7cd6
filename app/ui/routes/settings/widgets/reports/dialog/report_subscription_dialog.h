/*
 * Declares a dialog that is normally opened through show(), which creates the bloc and the dialog
 * and waits for the result. The bloc holds the edited values, and the dialog passes input to it
 * and redraws from it. The accessors give outside code the bloc and the main controls.
 */
#pragma once

#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/dialogs/dialog_frame.h"
#include "routes/settings/widgets/reports/dialog/report_subscription_dialog_bloc.h"

#include <QCoro/QCoroTask>

class LiquidGlassDropdown;
class LiquidGlassPillButton;
class LiquidGlassPillSelector;
class LiquidGlassTextField;
class QVBoxLayout;

// The report subscription editor: schedule, e-mail recipients or Slack webhook, applications.
// Saves on the backend itself; a click beside it does not close it.
class ReportSubscriptionDialog : public DialogFrame {
    Q_OBJECT
public:
    // The saved subscription, or none when cancelled.
    static QCoro::Task<std::optional<ReportSubscription>> show(QWidget *context, QList<Application> applications,
                                                               ReportChannel channel, QString currentUserEmail,
                                                               std::optional<ReportSubscription> existing,
                                                               QString timezone, double sidebarWidth,
                                                               ReportBackend backend = ReportBackend::fromServices());

    // Needs a valid bloc and takes ownership of it. The bloc's channel and existing subscription
    // decide which widgets are built.
    ReportSubscriptionDialog(ReportSubscriptionDialogBloc *bloc, double sidebarWidth, DialogScope scope,
                             QWidget *parent = nullptr);

    ReportSubscriptionDialogBloc *bloc() const { return m_bloc; }
    // Null for a Slack subscription; webhookField() and webhookError() are null for an e-mail one.
    LiquidGlassTextField *recipientField() const { return m_recipientField; }
    LiquidGlassTextField *webhookField() const { return m_webhookField; }
    QLabel *webhookError() const { return m_webhookError; }
    LiquidGlassPillButton *saveButton() const { return m_save; }
    LiquidGlassPillButton *cancelButton() const { return m_cancel; }
    // Does the same as the save button's action: it reads the text fields and sends the save
    // event, without waiting for the outcome.
    void save();

private:
    void onState();
    void refresh();
    void rebuildRecipients();
    void rebuildApps();

    ReportSubscriptionDialogBloc *m_bloc;
    // Ends the dialog: close() hands over the saved subscription, dismiss() leaves without one.
    DialogScope m_scope;
    LiquidGlassPillSelector *m_frequency;
    QWidget *m_weekdayRow;
    LiquidGlassDropdown *m_weekday;
    QWidget *m_monthDayRow;
    LiquidGlassDropdown *m_monthDay;
    LiquidGlassDropdown *m_hour;
    // The members from here to m_testButton belong to one channel each and start as null, because
    // the constructor fills only its own channel's part.
    QLabel *m_recipientsCount = nullptr;
    QWidget *m_chips = nullptr;
    QWidget *m_addRow = nullptr;
    LiquidGlassTextField *m_recipientField = nullptr;
    QLabel *m_recipientsError = nullptr;
    LiquidGlassTextField *m_webhookField = nullptr;
    QLabel *m_webhookError = nullptr;
    LiquidGlassPillButton *m_testButton = nullptr;
    LiquidGlassPillSelector *m_allApps;
    QLabel *m_allAppsText;
    QWidget *m_appList;
    QWidget *m_appScroll;
    QLabel *m_noApps;
    QLabel *m_saveError;
    LiquidGlassPillButton *m_cancel;
    LiquidGlassPillButton *m_save;
};
