#pragma once

#include <QWidget>

#include <functional>

// One of the four navigation rows of the sidebar: 24 high, the accent when selected, the hover
// colour under the pointer, an optional accent dot after the label.
class EllipsisText;

class SidebarNavigationTile : public QWidget {
    Q_OBJECT
public:
    enum class Icon { house, gear, person, chat };
    SidebarNavigationTile(Icon icon, QString labelKey, std::function<void()> onTap, QWidget *parent = nullptr);

    void setSelected(bool selected);
    void setShowDot(bool show);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    // The label, cut with an ellipsis (and then offering the whole text as its tooltip).
    EllipsisText *label() const { return m_label; }
    QSize sizeHint() const override { return QSize(160, 25); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The label's text, weight, colour and place after a change of selection, dot or language.
    void placeLabel();

    Icon m_icon;
    QString m_labelKey;
    EllipsisText *m_label;
    std::function<void()> m_onTap;
    bool m_selected = false;
    bool m_showDot = false;
    bool m_hovered = false;
};

// The row under the sidebar list that opens the add-application dialog; disabled while a
// refresh runs.
class AddApplicationButton : public QWidget {
    Q_OBJECT
public:
    explicit AddApplicationButton(std::function<void()> onTap, QWidget *parent = nullptr);
    void setEnabledState(bool enabled);
    bool isActive() const { return m_enabled; }
    QSize sizeHint() const override { return QSize(160, 24); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_enabled = true;
    bool m_hovered = false;
};
