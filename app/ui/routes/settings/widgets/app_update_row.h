#pragma once

#include "resources/widgets/shared/settings/settings_row.h"
#include "routes/settings/global_settings_bloc.h"

class LiquidGlassPillButton;

// The program's own version and build as the host reports them, and a button that asks the
// host's updater to check for a new release.
class AppUpdateRow : public SettingsRow {
    Q_OBJECT
public:
    explicit AppUpdateRow(GlobalSettingsBloc *bloc, QWidget *parent = nullptr);

    void render(const GlobalSettingsValues &values);
    LiquidGlassPillButton *checkButton() const { return m_button; }

private:
    AppUpdateRow(GlobalSettingsBloc *bloc, LiquidGlassPillButton *button, QWidget *parent);

    GlobalSettingsBloc *m_bloc;
    LiquidGlassPillButton *m_button;
};
