#pragma once

#include "resources/widgets/shared/kit_icons.h"
#include "system/theme/custom_themes.h"

#include <QWidget>

// One of the kit's icons as a widget, in a theme colour role that follows the theme, optionally
// on a rounded fill of that colour at an alpha, and optionally drawn mirrored in a right-to-left
// layout (icons that point along the reading direction).
class KitIconView : public QWidget {
    Q_OBJECT
public:
    using Role = QColor CustomThemes::*;

    KitIconView(KitIcon icon, int iconSize, Role role, QWidget *parent = nullptr);

    void setIcon(KitIcon icon);
    KitIcon icon() const { return m_icon; }
    void setRole(Role role);
    // A rounded square of the role's colour at `alpha` (0 to 1) behind the icon, `side` wide.
    void setBackdrop(double alpha, int side, qreal radius);
    void setMirroredInRightToLeft(bool mirrored);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KitIcon m_icon;
    int m_iconSize;
    Role m_role;
    double m_backdropAlpha = 0;
    int m_side = 0;
    qreal m_radius = 0;
    bool m_mirrored = false;
};
