#include "tallyfox_desk_app.h"

#include "all_services.h"
#include "app_router.h"
#include "resources/widgets/shared/app_theme.h"
#include "route_generator.h"
#include "services/platform/mac_platform_service.h"
#include "toolkit_translations.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/language/language_bloc.h"
#include "system/language/language_configuration_service.h"
#include "system/language/language_option.h"
#include "system/theme/current_theme.h"
#include "system/theme/theme_custom_cubit.h"
#include "utils/detached.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The language an earlier run stored: the first screen already speaks it.
LanguageOption startLanguage()
{
    const std::optional<QString> code = LanguageConfigurationService::storedLanguageCode();
    return code ? language_option::fromLanguageCode(*code) : LanguageOption::english;
}

} // namespace

TallyfoxDeskApp::TallyfoxDeskApp(channel::Messenger *messenger, QWidget *parent)
    : QWidget(parent),
      m_messenger(messenger),
      m_languageBloc(new LanguageBloc([] { return AllServices::instance().languageConfigurationService.get(); },
                                      startLanguage(), this)),
      m_themeCubit(new ThemeCustomCubit(nullptr, this)),
      m_router(nullptr)
{
    setObjectName(QStringLiteral("TallyfoxDeskApp"));
    applyLanguage();
    // The theme follows the cubit and, in the "system" mode, the desktop's appearance the moment
    // it changes (and again when the application comes back to the front).
    bindThemeCubit(m_themeCubit);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    connect(m_languageBloc, &BlocBase::stateChanged, this, &TallyfoxDeskApp::applyLanguage);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_router = RouteGenerator::createRouter(this);
    layout->addWidget(m_router);
    // The router shows its first page once start-up has prepared the services (startApp).
}

TallyfoxDeskApp *TallyfoxDeskApp::of(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *root = qobject_cast<TallyfoxDeskApp *>(w)) {
            return root;
        }
    }
    return nullptr;
}

void TallyfoxDeskApp::applyLanguage()
{
    const QString code = language_option::code(m_languageBloc->state().option);
    AppLocalizations::setActive(AppLocalizationsDelegate::load(code));
    installToolkitTranslations(code);
    setLayoutDirection(currentLayoutDirection());
    emit LocalizationNotifier::instance().changed();
    // Widgets that draw their texts themselves repaint on the toolkit's language notice. The
    // toolkit sends it on its own only when one of its catalogues comes or goes, which some
    // languages have none of: send it for every change.
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::LanguageChange));
    // The host's menus, tray items and windows follow the language too.
    if (m_messenger) {
        spawnDetached(MacPlatformService::setLanguage(m_messenger, code));
    }
}

void TallyfoxDeskApp::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), CurrentTheme::instance().colors().background);
}
