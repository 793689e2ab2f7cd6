#pragma once

#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>

#include <optional>

class LiquidGlassPillButton;
class TeamAvatarPicker;
class LiquidGlassTextField;
class Spinner;

// Creates a team with a name and an optional preset avatar and makes it the active team.
class CreateTeamDialog : public DialogFrame {
    Q_OBJECT
public:
    // True when a team was created and made active; false otherwise.
    static QCoro::Task<bool> show(QWidget *context, double horizontalOffset);

    CreateTeamDialog(double horizontalOffset, DialogScope scope, QWidget *parent = nullptr);

    LiquidGlassTextField *nameField() const { return m_name; }
    TeamAvatarPicker *avatarPicker() const { return m_avatars; }
    std::optional<QString> avatar() const { return m_avatar; }
    LiquidGlassPillButton *createButton() const { return m_create; }
    bool isCreating() const { return m_creating; }
    void create();

private:
    QCoro::Task<void> run(QString name, std::optional<QString> avatar);
    void refresh();

    DialogScope m_scope;
    std::optional<QString> m_avatar;
    bool m_creating = false;
    TeamAvatarPicker *m_avatars;
    LiquidGlassTextField *m_name;
    LiquidGlassPillButton *m_create;
    Spinner *m_spinner;
};
