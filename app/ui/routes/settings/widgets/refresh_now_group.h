#pragma once

#include "resources/widgets/shared/settings/settings_group.h"
#include "routes/settings/global_settings_bloc.h"

#include <QList>
#include <QWidget>

#include <functional>

class LiquidGlassDropdown;
class LiquidGlassPillButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class SettingsRow;

// The refresh-now group: scope, run outdated, run all, and the store-version check. It shows the
// settings page's values and turns clicks into the page's events.
class RefreshNowGroup : public SettingsGroup {
    Q_OBJECT
public:
    // openVersionCheck: opens the version check dialog.
    RefreshNowGroup(GlobalSettingsBloc *bloc, std::function<void()> openVersionCheck, QWidget *parent = nullptr);
    void render(const GlobalSettingsValues &values);
    LiquidGlassDropdown *scopeButton() const { return m_scope; }
    LiquidGlassPillButton *outdatedButton() const { return m_outdated; }
    LiquidGlassPillButton *allButton() const { return m_all; }
    SettingsRow *versionCheckRow() const { return m_versionRow; }

private:
    void renderButton(SettingsRow *row, LiquidGlassPillButton *button, RefreshKind kind, const RefreshNowInputs &in);

    GlobalSettingsBloc *m_bloc;
    SettingsRow *m_scopeRow;
    SettingsRow *m_outdatedRow;
    SettingsRow *m_allRow;
    SettingsRow *m_versionRow;
    LiquidGlassDropdown *m_scope;
    QGraphicsOpacityEffect *m_scopeDim;
    LiquidGlassPillButton *m_outdated;
    LiquidGlassPillButton *m_all;
    LiquidGlassPillButton *m_versionButton;
};

// The advanced group's chevron: points to the reading end while the group is closed and turns a
// quarter turn clockwise (to point down) while it is open.
class TurningChevron : public QWidget {
    Q_OBJECT
public:
    explicit TurningChevron(QWidget *parent = nullptr);
    // Length of the turn (read through Motion).
    static constexpr int turnMs = 150;
    void setOpen(bool open);
    // The turn now shown: 0 closed, 90 open.
    qreal angle() const { return m_angle; }
    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_open = false;
    qreal m_angle = 0;
    QVariantAnimation *m_turn;
};

// The advanced group: a header that opens it, the four tuning rows and the reset row.
class AdvancedGroup : public SettingsGroup {
    Q_OBJECT
public:
    explicit AdvancedGroup(GlobalSettingsBloc *bloc, QWidget *parent = nullptr);
    void render(const GlobalSettingsValues &values);
    bool isExpanded() const { return m_expanded; }
    SettingsRow *header() const { return m_header; }
    TurningChevron *chevron() const { return m_chevron; }
    LiquidGlassDropdown *tuningButton(int index) const { return m_buttons.value(index); }
    LiquidGlassPillButton *resetButton() const { return m_resetButton; }

private:
    GlobalSettingsBloc *m_bloc;
    bool m_expanded = false;
    SettingsRow *m_header;
    TurningChevron *m_chevron;
    QList<SettingsRow *> m_rows;
    QList<LiquidGlassDropdown *> m_buttons;
    SettingsRow *m_resetRow;
    LiquidGlassPillButton *m_resetButton;
};
