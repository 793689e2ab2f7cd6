#include "resources/widgets/shared/app_theme.h"

#include "system/theme/current_theme.h"
#include "system/theme/system_appearance.h"
#include "system/theme/theme_custom_cubit.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QVariantAnimation>

#include <memory>

namespace {

// The application's style with the current theme's tooltip wait.
class ThemeStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return CurrentTheme::instance().data().tooltip.waitMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void installThemeStyle(QApplication *app)
{
    // Once per application; a style sheet wraps whatever style is installed, so ask the app.
    if (app->property("tallyfoxThemeStyle").toBool())
        return;
    app->setProperty("tallyfoxThemeStyle", true);
    app->setStyle(new ThemeStyle(QStyleFactory::create(app->style()->name())));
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

void applyTheme(const ThemeData &theme)
{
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
        app->setStyleSheet(QStringLiteral("QToolTip { color: %1; background-color: %2; border: 0.5px solid %3;"
                                          " border-radius: %4px; padding: %5px %6px; font-size: %7px; }")
                               .arg(theme.tooltip.textColor.name(), theme.tooltip.background.name(),
                                    theme.tooltip.borderColor.name())
                               .arg(theme.tooltip.radius)
                               .arg(theme.tooltip.padding.top())
                               .arg(theme.tooltip.padding.left())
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
    QObject::connect(blend, &QVariantAnimation::valueChanged, cubit, [from, to](const QVariant &value) {
        applyTheme(lerpTheme(*from, *to, value.toDouble()));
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
