#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The avatar choice of the team dialogs: "none", then the ten preset avatars of the product site
// ("<site>/avatars/avatar_<n>.png"); the chosen one is ringed in the accent colour.
class AvatarChoices : public QWidget {
    Q_OBJECT
public:
    explicit AvatarChoices(std::optional<QString> selected, std::function<void(std::optional<QString>)> onChanged,
                           QWidget *parent = nullptr);
    static QString presetAddress(int number);
    void setSelected(std::optional<QString> selected);
    std::optional<QString> selected() const { return m_selected; }
    // Picks option `index` (0 = none, 1 to 10 the presets) as a click does.
    void pick(int index);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect optionRect(int index) const;
    std::optional<QString> m_selected;
    std::function<void(std::optional<QString>)> m_onChanged;
};
