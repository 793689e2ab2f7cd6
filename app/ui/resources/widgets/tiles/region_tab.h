/*
 * Declares a tab whose code, selection and removability have no setters, so showing another state
 * means creating a new tab.
 */
#pragma once

#include <QWidget>

#include <functional>

// One tab of the strip: the region label, and a close icon when the region can be removed.
class RegionTab : public QWidget {
    Q_OBJECT
public:
    RegionTab(const QString &regionCode, bool selected, bool removable, std::function<void()> onTap,
              std::function<void()> onRemove, QWidget *parent = nullptr);
    QString regionCode() const { return m_code; }
    bool isSelected() const { return m_selected; }
    bool isRemovable() const { return m_removable; }
    // In the tab's own coordinates; empty when the tab cannot be removed.
    QRect closeRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_code;
    bool m_selected;
    bool m_removable;
    std::function<void()> m_onTap;
    // Also used by the close icon and the Delete and Backspace keys, which bypass m_onTap.
    std::function<void()> m_onRemove;
    bool m_hovered = false;
    // True while the pointer is over closeRect(), which turns the icon red.
    bool m_closeHovered = false;
};
