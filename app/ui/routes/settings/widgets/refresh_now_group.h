#pragma once

#include "routes/settings/settings_pieces.h"

#include <QList>
#include <QWidget>

#include <functional>

class LiquidGlassPillButton;

// What the refresh buttons of the settings page show, from the refresh services' flags.
struct RefreshNowInputs {
    bool running = false;        // an automatic refresh runs
    bool runAll = false;         // it covers every keyword
    bool runningMyApps = false;  // it covers only "myApps"
    bool manualRunning = false;  // a refresh of one application runs
    bool mayEdit = true;         // the user is not a viewer
    bool chosenMyApps = false;   // the page's own scope choice
};

// One of the two buttons: outdated keywords only, or every keyword.
enum class RefreshKind { outdated, all };

struct RefreshButtonState {
    bool enabled = false;
    bool showsStop = false; // the running refresh is of this button's kind
    bool operator==(const RefreshButtonState &) const = default;
};

RefreshButtonState refreshButtonState(RefreshKind kind, const RefreshNowInputs &inputs);
// The scope the dropdown shows (the running one while running) and whether it takes input.
bool refreshScopeShown(const RefreshNowInputs &inputs);
bool refreshBusy(const RefreshNowInputs &inputs);

// The tuning menus of the worker pools: choices and their labels.
struct TuningSetting {
    QString key;        // title translation key
    QList<int> choices;
    int defaultValue;
    static QString label(const QString &key, int value); // "4 workers", "8s", "5", "3s"
};
const QList<TuningSetting> &tuningSettings();

// The refresh-now group: scope, run outdated, run all, and the store-version check.
class RefreshNowGroup : public settings_ui::SettingsCard {
    Q_OBJECT
public:
    struct Hooks {
        std::function<RefreshNowInputs()> inputs;        // the services' flags by default
        std::function<void(bool forceAll, bool onlyMyApps)> start;
        std::function<void()> stop;
        std::function<void()> openVersionCheck;          // unset: no version-check row
    };
    // chosenMyApps: the page's scope choice, read and written by the group.
    RefreshNowGroup(Hooks hooks, bool *chosenMyApps, QWidget *parent = nullptr);
    // Re-reads the flags and updates the rows.
    void refresh();
    void setVersionCheckShown(bool shown);
    settings_ui::ChoiceButton *scopeButton() const { return m_scope; }
    LiquidGlassPillButton *outdatedButton() const { return m_outdated; }
    LiquidGlassPillButton *allButton() const { return m_all; }
    QWidget *versionCheckRow() const { return m_versionRow; }

private:
    Hooks m_hooks;
    bool *m_chosen;
    settings_ui::SettingsLine *m_scopeRow;
    settings_ui::SettingsLine *m_outdatedRow;
    settings_ui::SettingsLine *m_allRow;
    settings_ui::SettingsLine *m_versionRow;
    settings_ui::ChoiceButton *m_scope;
    LiquidGlassPillButton *m_outdated;
    LiquidGlassPillButton *m_all;
    LiquidGlassPillButton *m_versionButton;
};

// The advanced group: a header that opens it, the four tuning rows and the reset row.
class AdvancedGroup : public settings_ui::SettingsCard {
    Q_OBJECT
public:
    explicit AdvancedGroup(QWidget *parent = nullptr);
    void refresh();
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    settings_ui::ChoiceButton *tuningButton(int index) const { return m_buttons.value(index); }
    void reset();

private:
    bool m_expanded = false;
    settings_ui::SettingsLine *m_header;
    settings_ui::GlyphLabel *m_chevron;
    QList<settings_ui::SettingsLine *> m_rows;
    QList<settings_ui::ChoiceButton *> m_buttons;
    settings_ui::SettingsLine *m_resetRow;
    LiquidGlassPillButton *m_resetButton;
};
