#pragma once

#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "system/language/language_option.h"
#include "system/theme/theme_type.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

// Draws a miniature desktop (menu bar, a window, a dock) in the colours of a theme choice on a
// 120 x 78 canvas scaled into `target`, clipped to 8-pixel corners. The system choice is split:
// light on the left half, dark on the right.
void paintDesktopPreview(QPainter &painter, ThemeType choice, const QRectF &target, bool rightToLeft);

// The frame of a settings button that opens a menu of values (the language, a time): the faint
// hover fill over the whole button, radius 6, while `hovered`, and the 14 px up-down chevron
// centred on `chevronLeft`'s column.
void paintValueMenuFrame(QPainter &painter, const QWidget &button, bool hovered, qreal chevronLeft);

// One theme choice: the preview in a frame and the choice's name; a click selects it.
class ThemeOptionCard : public QWidget {
    Q_OBJECT
public:
    ThemeOptionCard(ThemeType choice, std::function<void(ThemeType)> onTap, QWidget *parent = nullptr);
    ThemeType choice() const { return m_choice; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(72, 47 + 4 + 16); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QPixmap preview();
    ThemeType m_choice;
    std::function<void(ThemeType)> m_onTap;
    bool m_selected = false;
    bool m_hover = false;
    QPixmap m_cache;
    qreal m_cacheDpr = 0;
    bool m_cacheRtl = false;
};

// The language button: the current option's flag and name with an up-down chevron; a click
// opens the menu of the 34 languages below it (at most 400 pixels high, then scrolling), the
// current one checked in the accent colour.
class LanguageButton : public QWidget {
    Q_OBJECT
public:
    LanguageButton(std::function<void(LanguageOption)> onChosen, QWidget *parent = nullptr);
    static constexpr int kMenuMaxHeight = 400;
    void setCurrent(LanguageOption option);
    LanguageOption current() const { return m_current; }
    // Chooses an option as the menu does.
    void choose(LanguageOption option);
    // The menu's entries as it opens them.
    QList<ThemedMenuEntry> menuEntries() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<void> openMenu();
    LanguageOption m_current = LanguageOption::english;
    std::function<void(LanguageOption)> m_onChosen;
    bool m_hover = false;
    bool m_open = false;
};
