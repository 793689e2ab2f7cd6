#pragma once

#include "resources/widgets/shared/kit_icons.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <functional>

class Spinner;

// A capsule push button. Without an action it is drawn greyed and ignores clicks. The loading
// flag only changes the look (a spinner in place of the icon).
class LiquidGlassPillButton : public QWidget {
    Q_OBJECT
public:
    explicit LiquidGlassPillButton(const QString &label, std::function<void()> onPressed, const QColor &color,
                                   bool isLoading = false, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setOnPressed(std::function<void()> onPressed);
    void setColor(const QColor &color);
    void setLoading(bool loading);
    // The icon is drawn in the label's colour, dimmed with it when the button is disabled.
    void setIcon(const QIcon &icon);
    // One of the kit's icons (none: no icon).
    void setIcon(KitIcon icon);
    // The quiet look: a faint fill, a thin border and the label in the colour.
    void setQuiet(bool quiet);

    QString label() const { return m_label; }
    bool isEnabledButton() const { return bool(m_onPressed); }
    bool isLoading() const { return m_loading; }
    bool isHovered() const { return m_hover; }
    QColor fillColor() const;
    QColor foregroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    QFont labelFont() const;
    // A secondary (cancel) button, given the theme's secondary text colour, on the dark theme.
    bool isSecondaryOnDark() const;
    // The capsule's box: 30 high, at most 260 wide, centred vertically.
    QRectF capsule() const;

    QString m_label;
    std::function<void()> m_onPressed;
    QColor m_color;
    bool m_loading = false;
    bool m_hover = false;
    bool m_quiet = false;
    QIcon m_icon;
    Spinner *m_spinner;
};
