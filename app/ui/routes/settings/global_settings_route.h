#pragma once

#include "routes/settings/main_window_link.h"
#include "routes/settings/settings_pieces.h"
#include "routes/settings/widgets/reports/reports_settings_bloc.h"
#include "services/platform/mac_platform_service.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AdvancedGroup;
class AppUpdateRow;
class LanguageButton;
class QScrollArea;
class QVBoxLayout;
class RefreshNowGroup;
class ReportsSettingsSection;
class ThemeOptionCard;

// The settings page: appearance, language, login item, menu-bar item, keyword table, the daily
// update and its schedule, rank alerts, report subscriptions, refresh now, worker tuning,
// privacy and about. Every row shows the stored value and stores a change at once.
class GlobalSettingsRoute : public QWidget {
    Q_OBJECT
public:
    explicit GlobalSettingsRoute(MainWindowLink link = {}, QWidget *parent = nullptr);
    ~GlobalSettingsRoute() override;

    // Re-reads every value and updates the rows in place.
    void refresh();

    const std::optional<LoginItemStatus> &loginItemStatus() const { return m_loginItem; }
    // A row by its title key ("settings_menu_bar", ...).
    settings_ui::SettingsLine *row(const QString &titleKey) const;
    ReportsSettingsSection *reportsSection() const { return m_reports; }
    RefreshNowGroup *refreshNowGroup() const { return m_refreshNow; }
    AdvancedGroup *advancedGroup() const { return m_advanced; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QList<ThemeOptionCard *> themeCards() const { return m_themeCards; }
    LanguageButton *languageButton() const { return m_language; }
    bool scrolledToReports() const { return m_scrolledToReports; }

    // Durations of the page's animations (tests set 0).
    static inline int scrollMs = 300;
    // Where the reports card reads its data (the registry's backend when unset).
    static inline std::function<ReportsSettingsBloc::Sources()> reportSources;

protected:
    void showEvent(QShowEvent *event) override;

private:
    settings_ui::SettingsLine *addRow(settings_ui::SettingsCard *card, const QString &titleKey, QWidget *trailing,
                                      std::function<void(settings_ui::SettingsLine *)> bind);
    void addCaption(const QString &key);
    settings_ui::SwitchButton *switchFor(std::function<void(bool)> onToggled);
    settings_ui::ChoiceButton *choiceFor(std::function<void(const QVariant &)> onChosen);
    // Runs a change: awaits the store (and what follows), then refreshes when still shown.
    void apply(std::function<QCoro::Task<void>()> change);
    void placeReports();
    void scrollToReports();
    QCoro::Task<void> loadLoginItem();
    QCoro::Task<void> setLoginItem(bool enabled);
    QCoro::Task<void> pickTime();
    ThemeCustomCubit *themeCubit() const;
    LanguageBloc *languageBloc() const;

    MainWindowLink m_link;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_layout;
    QList<std::function<void()>> m_binders;
    QList<QPair<QString, settings_ui::SettingsLine *>> m_rows;
    QList<QPointer<settings_ui::SettingsCaption>> m_captions;
    QList<ThemeOptionCard *> m_themeCards;
    LanguageButton *m_language = nullptr;
    std::optional<LoginItemStatus> m_loginItem;
    QWidget *m_reportsHolder = nullptr;
    ReportsSettingsSection *m_reports = nullptr;
    QString m_reportsTeam;
    RefreshNowGroup *m_refreshNow = nullptr;
    AdvancedGroup *m_advanced = nullptr;
    AppUpdateRow *m_appUpdate = nullptr;
    QLabel *m_title = nullptr;
    bool m_refreshOnlyMyApps = false;
    bool m_scrollPlanned = false;
    bool m_scrolledToReports = false;
    bool m_shownOnce = false;
};
