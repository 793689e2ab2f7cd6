#include "resources/widgets/shared/app_theme.h"

#include "system/theme/current_theme.h"
#include "system/theme/system_appearance.h"
#include "system/theme/theme_custom_cubit.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <QVariantAnimation>

#include <memory>

namespace {

// Room around a tooltip's box for its shadow (the shadow falls downwards).
QMargins tooltipShadowMargins(const ThemeData::Tooltip &tip)
{
    const int spread = qMax(0, qRound(tip.shadowBlur / 2));
    return QMargins(spread, qMax(0, spread - tip.shadowOffset.y()), spread, spread + qMax(0, tip.shadowOffset.y()));
}

// The application's style with the current theme's tooltip wait, and the tooltip's panel: a
// rounded box with a thin border over a soft shadow.
class ThemeStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return CurrentTheme::instance().data().tooltip.waitMs;
        if (hint == SH_ToolTip_Mask)
            return 0;
        // Disabled menu items (the tray menu's lines, commands not available now) are drawn in the
        // disabled text colour alone: the etched copy under them shows as a second, offset text
        // on a dark menu.
        if (hint == SH_EtchDisabledText)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element != PE_PanelTipLabel) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const ThemeData::Tooltip &tip = CurrentTheme::instance().data().tooltip;
        const bool translucent = widget && widget->testAttribute(Qt::WA_TranslucentBackground);
        const QRectF box = translucent ? QRectF(option->rect.marginsRemoved(tooltipShadowMargins(tip)))
                                       : QRectF(option->rect);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (translucent) {
            painter->setCompositionMode(QPainter::CompositionMode_Source);
            painter->fillRect(option->rect, Qt::transparent);
            painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
            // Layers growing outwards, each fainter: a cheap blur of the box's outline.
            const int steps = qMax(1, qRound(tip.shadowBlur / 2));
            painter->setPen(Qt::NoPen);
            for (int i = steps; i >= 1; --i) {
                QColor c = tip.shadowColor;
                c.setAlphaF(c.alphaF() * (1.0 - double(i) / (steps + 1)) * 2.0 / steps);
                painter->setBrush(c);
                const QRectF layer = box.translated(tip.shadowOffset).adjusted(-i, -i, i, i);
                painter->drawRoundedRect(layer, tip.radius + i, tip.radius + i);
            }
        }
        painter->setBrush(tip.background);
        QPen border(tip.borderColor, tip.borderWidth);
        painter->setPen(border);
        const double inset = tip.borderWidth / 2;
        painter->drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), tip.radius, tip.radius);
        painter->restore();
    }
};

// Gives every tooltip window a transparent background before it is first shown, so its rounded
// corners and shadow can be seen.
class TooltipPolisher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->inherits("QTipLabel")) {
            auto *label = static_cast<QWidget *>(watched);
            if (!label->testAttribute(Qt::WA_WState_Created))
                label->setAttribute(Qt::WA_TranslucentBackground);
        }
        return QObject::eventFilter(watched, event);
    }
};

void installThemeStyle(QApplication *app)
{
    // Once per application; a style sheet wraps whatever style is installed, so ask the app.
    if (app->property("tallyfoxThemeStyle").toBool())
        return;
    app->setProperty("tallyfoxThemeStyle", true);
    app->setStyle(new ThemeStyle(QStyleFactory::create(app->style()->name())));
    app->installEventFilter(new TooltipPolisher(app));
}

} // namespace

void installApplicationFonts()
{
    const QString family = ThemeData::applicationFontFamily();
    QFont::insertSubstitution(family, QStringLiteral("Noto Color Emoji"));
    QFont font(family);
    font.setPixelSize(13);
    QApplication::setFont(font);
}

void applyTheme(const ThemeData &given)
{
    // A copy: setting the palette lets the desktop's appearance change through, which can replace
    // the theme state `given` lives in before this is done with it.
    const ThemeData theme = given;
    const CustomThemes &c = theme.colors;
    QPalette pal;
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    pal.setColor(QPalette::Base, c.fieldBackground);
    pal.setColor(QPalette::AlternateBase, c.surfaceVariant);
    pal.setColor(QPalette::WindowText, c.textPrimary);
    pal.setColor(QPalette::Text, c.textPrimary);
    pal.setColor(QPalette::ButtonText, c.textPrimary);
    pal.setColor(QPalette::Button, c.surfaceVariant);
    pal.setColor(QPalette::PlaceholderText, c.textMuted);
    pal.setColor(QPalette::Highlight, c.accent);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Link, c.accent);
    pal.setColor(QPalette::ToolTipBase, theme.tooltip.background);
    pal.setColor(QPalette::ToolTipText, theme.tooltip.textColor);
    pal.setColor(QPalette::Disabled, QPalette::Text, c.textMuted);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, c.textMuted);
    QApplication::setPalette(pal);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        installThemeStyle(app);
        // The panel (box, border, shadow) is painted by the style; the sheet sets the text and the
        // room around it: the theme's padding plus the shadow's margins.
        const QMargins room = theme.tooltip.padding + tooltipShadowMargins(theme.tooltip);
        app->setStyleSheet(QStringLiteral("QToolTip { color: %1; padding: %2px %3px %4px %5px; font-size: %6px; }")
                               .arg(theme.tooltip.textColor.name())
                               .arg(room.top())
                               .arg(room.right())
                               .arg(room.bottom())
                               .arg(room.left())
                               .arg(theme.tooltip.textSize));
    }
    CurrentTheme::instance().set(theme);
}

ThemeData lerpTheme(const ThemeData &from, const ThemeData &to, double t)
{
    ThemeData blend = t < 0.5 ? from : to;
    blend.colors = from.colors.lerp(&to.colors, t);
    blend.scaffoldBackground = lerpColor(from.scaffoldBackground, to.scaffoldBackground, t);
    blend.canvasBackground = lerpColor(from.canvasBackground, to.canvasBackground, t);
    blend.tooltip.background = lerpColor(from.tooltip.background, to.tooltip.background, t);
    blend.tooltip.borderColor = lerpColor(from.tooltip.borderColor, to.tooltip.borderColor, t);
    blend.tooltip.shadowColor = lerpColor(from.tooltip.shadowColor, to.tooltip.shadowColor, t);
    blend.tooltip.textColor = lerpColor(from.tooltip.textColor, to.tooltip.textColor, t);
    return blend;
}

void bindThemeCubit(ThemeCustomCubit *cubit, SystemAppearance *appearance, std::chrono::milliseconds animation)
{
    SystemAppearance &source = appearance ? *appearance : SystemAppearance::instance();
    // One blend at a time: a new state starts from whatever is on screen now.
    auto *blend = new QVariantAnimation(cubit);
    blend->setStartValue(0.0);
    blend->setEndValue(1.0);
    blend->setEasingCurve(QEasingCurve::InOutQuad);
    auto from = std::make_shared<ThemeData>();
    auto to = std::make_shared<ThemeData>();
    // The frames of the blend reach the widgets that paint from the theme's colours; the
    // application's palette and style sheet change once, at the end: setting them makes every
    // widget of the window polish itself again, which takes far longer than a frame on a full page.
    QObject::connect(blend, &QVariantAnimation::valueChanged, cubit, [from, to](const QVariant &value) {
        CurrentTheme::instance().set(lerpTheme(*from, *to, value.toDouble()));
    });
    QObject::connect(blend, &QVariantAnimation::finished, cubit, [to] { applyTheme(*to); });
    QObject::connect(cubit, &BlocBase::stateChanged, cubit, [cubit, blend, from, to, animation] {
        blend->stop();
        *from = CurrentTheme::instance().data();
        *to = cubit->themeData();
        if (animation.count() <= 0) {
            applyTheme(*to);
            return;
        }
        blend->setDuration(int(animation.count()));
        blend->start();
    });
    auto reapply = [cubit] {
        if (!cubit->isClosed())
            cubit->changeTheme(cubit->getCurrentTheme());
    };
    QObject::connect(&source, &SystemAppearance::changed, cubit, reapply);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, cubit, [reapply](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            reapply();
    });
    applyTheme(cubit->themeData());
}
