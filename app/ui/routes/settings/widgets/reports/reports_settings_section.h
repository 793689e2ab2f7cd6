#pragma once

#include "routes/settings/main_window_link.h"
#include "routes/settings/widgets/reports/reports_settings_bloc.h"

#include <QHash>
#include <QLabel>
#include <QPointer>

class LiquidGlassPillButton;
class ReportSubscriptionTile;
class SettingsGroup;
class SettingsSectionTitle;
class Spinner;
class ThemedLabel;

// The settings page's card of the active team's report subscriptions. Tiles are kept per
// subscription id and updated in place on every state; a change of language or theme reaches
// every text and colour of the card at once.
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
    LiquidGlassPillButton *retryButton() const { return m_retry; }
    SettingsSectionTitle *caption() const { return m_caption; }
    ThemedLabel *titleLabel() const { return m_title; }
    ThemedLabel *descriptionLabel() const { return m_description; }
    ThemedLabel *bodyText() const { return m_bodyText; }
    ThemedLabel *viewerText() const { return m_viewerText; }

    void openEditor(ReportChannel channel, std::optional<ReportSubscription> existing);
    void confirmDelete(const ReportSubscription &subscription);

private:
    void onState();
    void rebuild();
    // The texts and colours that do not depend on the list.
    void retranslate();
    QCoro::Task<void> _openDialog(ReportChannel channel, std::optional<ReportSubscription> existing);
    QCoro::Task<void> _confirmDelete(ReportSubscription subscription);

    MainWindowLink m_link;
    std::function<bool()> m_mayEdit;
    ReportsSettingsBloc *m_bloc;
    SettingsSectionTitle *m_caption;
    ThemedLabel *m_title;
    ThemedLabel *m_description;
    Spinner *m_spinner;
    QWidget *m_spinnerBox;
    QWidget *m_failedRow;
    ThemedLabel *m_failedText;
    LiquidGlassPillButton *m_retry;
    ThemedLabel *m_bodyText;
    SettingsGroup *m_list;
    QHash<QString, ReportSubscriptionTile *> m_tiles;
    QWidget *m_editorFooter;
    LiquidGlassPillButton *m_addEmail;
    LiquidGlassPillButton *m_addSlack;
    QWidget *m_viewerFooter;
    ThemedLabel *m_viewerText;
    std::optional<bool> m_canAdd; // whether the add buttons act, as last set
};
