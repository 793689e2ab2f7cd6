#pragma once

#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/tappable.h"

#include <QColor>
#include <QIcon>

#include <functional>

class QVariantAnimation;
class Spinner;

// The kit's text button, in one of three families of looks:
// - the capsule (filled, quiet): 30 high, at most 260 wide; without an action it is drawn greyed
//   and ignores clicks; the loading flag only changes the look (a spinner in place of the icon);
// - the dialog buttons (flat, dialogFilled): 34 high with rounded corners, taking the width the
//   layout gives;
// - the account buttons (accountPrimary, accountPlain, accountDestructive): 28 high, at most 200
//   wide, a kit icon before the label, the hover blended in over a short animation, Space and
//   Return (not Enter) press them.
// A style is changed only within its family (the size rules and focus ring are set up for it).
class LiquidGlassPillButton : public Tappable {
    Q_OBJECT
public:
    enum class Style {
        filled, // the capsule filled with the colour, a white label
        quiet, // a faint fill, a thin border and the label in the colour
        flat, // the label in the colour, a light tint on hover
        dialogFilled, // filled with the colour, a white label
        accountPrimary, // the accent, a white label
        accountPlain, // a faint fill and border, the primary text colour
        accountDestructive, // as plain, the label in red
    };

    explicit LiquidGlassPillButton(const QString &label, std::function<void()> onPressed, const QColor &color,
                                   bool isLoading = false, QWidget *parent = nullptr);
    LiquidGlassPillButton(const QString &label, std::function<void()> onPressed, Style style, const QColor &color = {},
                          QWidget *parent = nullptr);

    static constexpr int hoverMs = 150; // the account buttons' hover blend, read through Motion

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
    void setButtonStyle(Style style);

    QString label() const { return m_label; }
    Style buttonStyle() const { return m_style; }
    KitIcon icon() const { return m_kitIcon; }
    bool isEnabledButton() const { return hasAction(); }
    bool isLoading() const { return m_loading; }
    // The colour a dialog button is filled with (none for the other looks).
    QColor fill() const { return m_style == Style::dialogFilled ? m_color : QColor(); }
    // The fill and label colours now shown (the hover included).
    QColor fillColor() const;
    QColor foregroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hoverChanged(bool hovered) override;

private:
    enum class Family { capsule, dialog, account };
    static Family familyOf(Style style);
    Family family() const { return familyOf(m_style); }
    void setUp();
    void refresh();
    QFont labelFont() const;
    // A secondary (cancel) button, given the theme's secondary text colour, on the dark theme.
    bool isSecondaryOnDark() const;
    // The capsule's box: 30 high, at most 260 wide, centred vertically.
    QRectF capsule() const;
    void paintCapsule(QPainter &p);
    void paintDialog(QPainter &p);
    void paintAccount(QPainter &p);

    QString m_label;
    QColor m_color;
    Style m_style = Style::filled;
    bool m_loading = false;
    QIcon m_icon;
    KitIcon m_kitIcon = KitIcon::none;
    Spinner *m_spinner = nullptr;
    // The account buttons' hover, 0 to 1 as it blends in.
    qreal m_blend = 0;
    QVariantAnimation *m_blendAnimation = nullptr;
};
