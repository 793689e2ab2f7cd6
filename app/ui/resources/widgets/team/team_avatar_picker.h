#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AvatarOption;

// Lets the user choose one of the ten preset team avatars, or none. It keeps no choice of its
// own: a tap reports the address (or none) and the dialog rebuilds it with the new value.
class TeamAvatarPicker : public QWidget {
    Q_OBJECT
public:
    TeamAvatarPicker(const std::optional<QString> &selected,
                     std::function<void(const std::optional<QString> &)> onChanged, QWidget *parent = nullptr);

    // The ten preset addresses on the product's web site, in order; the image cache answers them
    // from the copies the application carries (called once at start for that).
    static QStringList presetAddresses();

    void setSelected(const std::optional<QString> &selected);
    QList<AvatarOption *> options() const { return m_options; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int width);

    std::function<void(const std::optional<QString> &)> m_onChanged;
    QList<AvatarOption *> m_options;
};

// One option of the picker: a 36 x 36 tile with the option's picture (a preset avatar, or the
// no-avatar sign when the address is none).
class AvatarOption : public QWidget {
    Q_OBJECT
public:
    AvatarOption(const std::optional<QString> &address, bool selected, std::function<void()> onTap,
                 QWidget *parent = nullptr);

    const std::optional<QString> &address() const { return m_address; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return QSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::optional<QString> m_address;
    bool m_selected;
    bool m_hovered = false;
    std::function<void()> m_onTap;
};
