/*
 * Creates styled labels and links, keeps their texts in the current language, and shows toasts.
 * Language handling runs through whenLanguageChanges, which applies a text at once and again on
 * each notifier signal; link and translated both build on it. The label colours are read from the
 * theme when a label is created, and nothing here updates them later.
 */
#include "routes/auth_screen_kit.h"

#include "all_services.h"
#include "resources/widgets/auth/auth_link.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"
#include "utils/toast_service.h"

#include <QLabel>

namespace AuthScreenKit {

namespace {
QLabel *label(const QString &text, int pointSize, int weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // Set before the text, so that anything resembling markup is shown literally instead of being
    // detected as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter);
    QFont font = l->font();
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

ToastService &toasts()
{
    // Created on first need and kept until the program ends, so the returned reference stays
    // valid.
    static ToastService fallback;
    const auto service = AllServices::instance().toastService;
    return service ? *service : fallback;
}
} // namespace

QLabel *title(const QString &text, QWidget *parent)
{
    return label(text, 20, QFont::DemiBold, CurrentTheme::instance().colors().textPrimary, parent);
}

QLabel *subtitle(const QString &text, QWidget *parent)
{
    return label(text, 11, QFont::Normal, CurrentTheme::instance().colors().textSecondary, parent);
}

AuthLink *link(const QString &key, std::function<void()> onTap, QWidget *parent)
{
    auto *l = new AuthLink(QString(), translate(key), std::move(onTap), parent);
    // The link is also the owner of the connection, so the captured pointer is no longer used once
    // the link is destroyed.
    whenLanguageChanges(l, [l, key] { l->setTexts(QString(), translate(key)); });
    return l;
}

void whenLanguageChanges(QObject *owner, std::function<void()> apply)
{
    // Must come before the connect below, which moves the function away.
    apply();
    QObject::connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, owner, std::move(apply));
}

QLabel *translated(QLabel *label, const QString &key)
{
    whenLanguageChanges(label, [label, key] { label->setText(translate(key)); });
    // Returns the label it was given, so the call can wrap the creation of a label.
    return label;
}

void showError(const QString &message, QWidget *context)
{
    toasts().showError(message, context);
}

void showSuccess(const QString &message, QWidget *context)
{
    toasts().showSuccess(message, context);
}

} // namespace AuthScreenKit
