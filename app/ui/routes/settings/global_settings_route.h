#pragma once

#include "routes/settings/global_settings_bloc.h"
#include "routes/settings/main_window_link.h"
#include "routes/settings/widgets/reports/reports_settings_bloc.h"

#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class AdvancedGroup;
class AppUpdateRow;
class HelpLink;
class LanguageButton;
class LiquidGlassDropdown;
class LiquidGlassToggle;
class QScrollArea;
class QVBoxLayout;
class RefreshNowGroup;
class ReportsSettingsSection;
class SettingsGroup;
class SettingsRow;
class SettingsSectionTitle;
class ThemeOptionCard;
class ThemedLabel;

// A value and a small up-down chevron with a click cursor: the scheduled time's button.
class ValueButton : public QWidget {
    Q_OBJECT
public:
    explicit ValueButton(std::function<void()> onTap, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont textFont() const;
    QString m_text;
    std::function<void()> m_onTap;
    bool m_hover = false;
};

// The settings page: appearance, language, login item, menu-bar item, keyword table, the daily
// update and its schedule, rank alerts, report subscriptions, refresh now, worker tuning,
// privacy and about. Its values live in a GlobalSettingsBloc; every state repaints the rows in
// place, their texts and colours included, so a theme or language change shows at once.
class GlobalSettingsRoute : public QWidget {
    Q_OBJECT
public:
    explicit GlobalSettingsRoute(MainWindowLink link = {}, GlobalSettingsBloc::Sources sources = {}, QWidget *parent = nullptr);
    ~GlobalSettingsRoute() override;

    GlobalSettingsBloc *bloc() const { return m_bloc; }
    // A row by its title key ("settings_menu_bar", ...).
    SettingsRow *row(const QString &titleKey) const { return m_rows.value(titleKey); }
    // The switch or drop-down of a row by its title key.
    LiquidGlassToggle *toggle(const QString &titleKey) const { return m_toggles.value(titleKey); }
    LiquidGlassDropdown *dropdown(const QString &titleKey) const { return m_dropdowns.value(titleKey); }
    ValueButton *timeButton() const { return m_time; }
    ThemedLabel *titleLabel() const { return m_title; }
    HelpLink *helpLink() const { return m_help; }
    QList<SettingsSectionTitle *> captions() const;
    ReportsSettingsSection *reportsSection() const { return m_reports; }
    RefreshNowGroup *refreshNowGroup() const { return m_refreshNow; }
    AdvancedGroup *advancedGroup() const { return m_advanced; }
    AppUpdateRow *appUpdateRow() const { return m_appUpdate; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QList<ThemeOptionCard *> themeCards() const { return m_themeCards; }
    LanguageButton *languageButton() const { return m_language; }
    bool scrolledToReports() const { return m_scrolledToReports; }

    // Durations of the page's animations (read through Motion).
    static constexpr int scrollMs = 300;
    // Where the reports card reads its data (the registry's backend when unset).
    static inline std::function<ReportsSettingsBloc::Sources()> reportSources;

protected:
    void showEvent(QShowEvent *event) override;

private:
    SettingsGroup *addGroup(const QString &captionKey);
    SettingsRow *addRow(SettingsGroup *group, const QString &titleKey, QWidget *trailing, std::function<void()> onTap = {});
    LiquidGlassToggle *addToggle(SettingsGroup *group, const QString &titleKey, GlobalSetting setting);
    LiquidGlassDropdown *addDropdown(SettingsGroup *group, const QString &titleKey, GlobalSetting setting);
    SettingsRow *addLink(SettingsGroup *group, const QString &titleKey, bool opensPage, std::function<void()> onTap);
    void render();
    void placeReports();
    void scrollToReports();
    QCoro::Task<void> pickTime();
    ThemeCustomCubit *themeCubit() const;
    LanguageBloc *languageBloc() const;

    MainWindowLink m_link;
    GlobalSettingsBloc *m_bloc;
    QScrollArea *m_scroll;
    QVBoxLayout *m_layout;
    ThemedLabel *m_title;
    HelpLink *m_help;
    QList<QPair<SettingsSectionTitle *, QString>> m_captions;
    QMap<QString, SettingsRow *> m_rows;
    QMap<QString, LiquidGlassToggle *> m_toggles;
    QMap<QString, LiquidGlassDropdown *> m_dropdowns;
    QList<ThemeOptionCard *> m_themeCards;
    LanguageButton *m_language = nullptr;
    ValueButton *m_time = nullptr;
    QWidget *m_reportsHolder = nullptr;
    ReportsSettingsSection *m_reports = nullptr;
    QString m_reportsTeam;
    RefreshNowGroup *m_refreshNow = nullptr;
    AdvancedGroup *m_advanced = nullptr;
    AppUpdateRow *m_appUpdate = nullptr;
    bool m_scrollPlanned = false;
    bool m_scrolledToReports = false;
    bool m_shownOnce = false;
};
