#pragma once

#include "routes/settings/main_window_link.h"
#include "routes/settings/settings_pieces.h"
#include "routes/settings/widgets/reports/reports_settings_bloc.h"

#include <QHash>
#include <QPointer>

class LiquidGlassPillButton;
class ReportSubscriptionTile;
class Spinner;

// The settings page's card of the active team's report subscriptions. Tiles are kept per
// subscription id and updated in place on every state.
class ReportsSettingsSection : public QWidget {
    Q_OBJECT
public:
    // mayEdit: whether the user may change reports (not a viewer); the registry's answer by default.
    ReportsSettingsSection(MainWindowLink link, ReportsSettingsBloc::Sources sources = {},
                           std::function<bool()> mayEdit = {}, QWidget *parent = nullptr);
    ~ReportsSettingsSection() override;

    ReportsSettingsBloc *bloc() const { return m_bloc; }
    QList<ReportSubscriptionTile *> tiles() const;
    ReportSubscriptionTile *tileFor(const QString &id) const;
    LiquidGlassPillButton *addEmailButton() const { return m_addEmail; }
    LiquidGlassPillButton *addSlackButton() const { return m_addSlack; }
    QLabel *bodyText() const { return m_bodyText; }

    void openEditor(ReportChannel channel, std::optional<ReportSubscription> existing);
    void confirmDelete(const ReportSubscription &subscription);

private:
    void onState();
    void rebuild();
    QCoro::Task<void> _openDialog(ReportChannel channel, std::optional<ReportSubscription> existing);
    QCoro::Task<void> _confirmDelete(ReportSubscription subscription);

    MainWindowLink m_link;
    std::function<bool()> m_mayEdit;
    ReportsSettingsBloc *m_bloc;
    QLabel *m_title;
    QLabel *m_description;
    Spinner *m_spinner;
    QWidget *m_spinnerBox;
    QWidget *m_failedRow;
    QLabel *m_failedText;
    LiquidGlassPillButton *m_retry;
    QLabel *m_bodyText;
    QWidget *m_list;
    QHash<QString, ReportSubscriptionTile *> m_tiles;
    QStringList m_tileOrder; // the ids of the tiles in the list's layout, top to bottom
    QWidget *m_editorFooter;
    LiquidGlassPillButton *m_addEmail;
    LiquidGlassPillButton *m_addSlack;
    QWidget *m_viewerFooter;
    QLabel *m_viewerText;
    std::optional<bool> m_canAdd; // whether the add buttons act, as last set
};
