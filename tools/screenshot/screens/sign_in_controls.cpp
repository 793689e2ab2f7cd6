// The sign-in controls, the toasts, the blur dialog and the loading dialog.

#include "screen_registry.h"

#include "resources/widgets/auth/auth_card.h"
#include "resources/widgets/auth/auth_link.h"
#include "resources/widgets/dialogs/loading_dialog.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/toast_host.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "system/theme/theme_type.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Builds a label with its font size in pixels and its colour set through the palette. Most callers
// pass no parent, so the layout that receives the label gives it one.
QLabel *text(const QString &s, int px, bool bold, const QColor &color, QWidget *parent = nullptr)
{
    auto *label = new QLabel(s, parent);
    // QLabel otherwise guesses the format from the text, so a sample holding something like "<b>"
    // would be rendered as markup instead of shown literally.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setBold(bold);
    label->setFont(f);
    // palette() gives a copy, so the change takes effect only once it is set back. WindowText is
    // the role a QLabel draws its text with.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// The sign-in form as the sign-in screen lays it out, on its card.
QWidget *signInCard(const ScreenContext &ctx)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(text(ctx.sample("title"), 22, true, c.textPrimary), 0, Qt::AlignHCenter);
    col->addWidget(text(ctx.sample("subtitle"), 13, false, c.textSecondary), 0, Qt::AlignHCenter);
    col->addSpacing(8);
    auto *email = new LiquidGlassTextField({.hintText = ctx.sample("email"), .initialText = ctx.sample("typed")});
    col->addWidget(email);
    // Two password fields follow: this one has text to hide, the next is empty and leaves room for
    // its hint.
    col->addWidget(new LiquidGlassTextField({.hintText = ctx.sample("password"), .initialText = "hunter22", .obscureText = true}));
    col->addWidget(new LiquidGlassTextField({.hintText = ctx.sample("password"), .obscureText = true}));
    col->addSpacing(4);
    col->addWidget(new LiquidGlassPillButton(ctx.sample("button"), [] {}, c.accent), 0, Qt::AlignHCenter);
    col->addWidget(new AuthLink(ctx.sample("prompt"), ctx.sample("link"), [] {}), 0, Qt::AlignHCenter);
    return new AuthCard(content);
}

// Puts the content into the window with no margin, and the layout makes it a child of the window.
// Call it once per window: a widget holds one layout, and Qt refuses a second.
void fill(ScreenContext &ctx, QWidget *content)
{
    auto *layout = new QVBoxLayout(ctx.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

// Every state of the two controls side by side, with theme names and flags.
QWidget *controlGallery(const ScreenContext &ctx)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(32, 24, 32, 24);
    col->setSpacing(14);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(new LiquidGlassPillButton(ctx.sample("button"), [] {}, c.accent));
    buttons->addWidget(new LiquidGlassPillButton(ctx.sample("busy"), [] {}, c.accent, true));
    // Here the callback is `{}` where the other buttons pass a lambda that does nothing. The row
    // thus shows a button with no callback at all, first idle and then, in the next line, busy.
    buttons->addWidget(new LiquidGlassPillButton(ctx.sample("disabled"), {}, c.accent));
    buttons->addWidget(new LiquidGlassPillButton(ctx.sample("busy"), {}, c.accent, true));
    // At most the first 60 UTF-16 units of the error text are used, so that a long message cannot
    // stretch the row; a shorter one stays whole.
    buttons->addWidget(new LiquidGlassPillButton(ctx.sample("error").left(60), [] {}, c.red));
    // The stretch takes the spare width, which keeps the buttons at the leading edge rather than
    // spread over the row.
    buttons->addStretch();
    col->addLayout(buttons);
    col->addWidget(new LiquidGlassTextField({.hintText = ctx.sample("email")}));
    col->addWidget(new LiquidGlassTextField({.hintText = ctx.sample("email"), .initialText = ctx.sample("typed")}));
    col->addWidget(new LiquidGlassTextField({.initialText = "hunter22", .obscureText = true}));
    auto *shown = new LiquidGlassTextField({.initialText = "hunter22", .obscureText = true});
    // The field is built obscured and then switched, so the same text appears hidden in the row
    // above and readable here.
    shown->setObscured(false);
    col->addWidget(shown);
    col->addWidget(new AuthLink(ctx.sample("prompt"), ctx.sample("link"), [] {}), 0, Qt::AlignLeading);
    QStringList themes;
    for (auto t : {ThemeType::light, ThemeType::dark, ThemeType::system})
        themes << themeTypeDisplayName(t);
    col->addWidget(text(themes.join(QStringLiteral(" · ")) + QStringLiteral(" — ") + translate("auth_loading") +
                            QStringLiteral(" — ") + formatCount(1234567),
                        13, false, c.textSecondary));
    QStringList flags;
    // The loop variable is spelled QString because the list holds C strings; with auto, each code
    // would stay a `const char *`. Each pass adds one entry of flag, space and short name.
    for (const QString code : {"us", "gb", "de", "jp", "sa", "br", "in", "ua"})
        flags << countryFlag(code) + QLatin1Char(' ') + countryShortName(code);
    col->addWidget(text(flags.join(QStringLiteral("   ")), 15, false, c.textPrimary));
    col->addStretch();
    return page;
}

// A fixed-size surface centred in a widget that takes all the room it is given. The outer widget
// paints the rounded background and the surface holds only the text and the button, so the area
// around the surface is left unpainted.
class SmallDialog : public QWidget {
public:
    SmallDialog(const ScreenContext &ctx, DialogScope scope)
    {
        // With an expanding policy a layout hands this widget the spare room, which resizeEvent()
        // then needs to centre the surface in.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        const CustomThemes &c = CurrentTheme::instance().colors();
        m_surface = new QWidget(this);
        m_surface->setFixedSize(340, 150);
        auto *col = new QVBoxLayout(m_surface);
        col->setContentsMargins(24, 24, 24, 20);
        col->addWidget(text(ctx.sample("dialog"), 15, true, c.textPrimary));
        col->addStretch();
        // The scope is captured by value because the constructor's parameter is gone by the time
        // the button is pressed. Pressing it closes the dialog with the result true.
        col->addWidget(new LiquidGlassPillButton(ctx.sample("ok"), [scope] { scope.close(true); }, c.accent), 0, Qt::AlignTrailing);
        m_surface->setAutoFillBackground(false);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The surface sits in no layout, so it has to be placed again on every resize. In a 900 by
        // 640 widget it goes to x = (900 - 340) / 2 = 280 and y = (640 - 150) / 2 = 245.
        m_surface->move((width() - m_surface->width()) / 2, (height() - m_surface->height()) / 2);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(CurrentTheme::instance().colors().dialogBackground);
        // A parent paints before its children, so this lands beneath the label and the button. The
        // surface's geometry is already in this widget's coordinates and needs no mapping.
        p.drawRoundedRect(QRectF(m_surface->geometry()), 16, 16);
    }

private:
    QWidget *m_surface;
};

// A registrar at namespace scope is constructed during program start-up, with no call from
// elsewhere in this file. The closing `{}` leaves the second callback empty; the toast and dialog
// screens use that one for what goes on top of the card.
ScreenRegistrar controls({"controls", "pill buttons, text fields and links in every state", QSize(900, 420),
                          [](ScreenContext &ctx) { fill(ctx, controlGallery(ctx)); }, {}});

ScreenRegistrar authCard({"auth_card", "the sign-in card with its fields, button and link", QSize(900, 640),
                          [](ScreenContext &ctx) { fill(ctx, signInCard(ctx)); }, {}});

ScreenRegistrar toasts({"toasts", "error, warning and success toasts over the sign-in card", QSize(900, 640),
                        [](ScreenContext &ctx) { fill(ctx, signInCard(ctx)); },
                        [](ScreenContext &ctx) {
                            // The toasts are added in the order success, warning, error to the
                            // layer obtained for this window.
                            ToastLayer *layer = ToastLayer::of(ctx.window);
                            layer->addToast(ToastColorType::success, ctx.sample("success"));
                            layer->addToast(ToastColorType::warning, ctx.sample("warning"));
                            layer->addToast(ToastColorType::error, ctx.sample("error"));
                        }});

ScreenRegistrar blurDialog({"blur_dialog", "a dialog over the blurred, veiled window", QSize(900, 640),
                            [](ScreenContext &ctx) { fill(ctx, signInCard(ctx)); },
                            [](ScreenContext &ctx) {
                                // The builder keeps its own copy of the context, so it does not
                                // depend on how long the reference passed in stays valid. The copy
                                // still points to the same window.
                                ScreenContext copy = ctx;
                                openBlurDialog([copy](DialogScope scope) { return new SmallDialog(copy, scope); }, ctx.window);
                            }});

ScreenRegistrar loading({"loading_dialog", "the loading dialog over the sign-in card", QSize(900, 640),
                         [](ScreenContext &ctx) { fill(ctx, signInCard(ctx)); },
                         [](ScreenContext &ctx) { LoadingDialog::show(ctx.window); }});

} // namespace
