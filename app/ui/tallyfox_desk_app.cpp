#include "tallyfox_desk_app.h"

#include "all_services.h"
#include "app_router.h"
#include "resources/widgets/shared/app_theme.h"
#include "route_generator.h"
#include "toolkit_translations.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/language/language_bloc.h"
#include "system/language/language_option.h"
#include "system/theme/current_theme.h"
#include "system/theme/theme_custom_cubit.h"

#include <QGuiApplication>
#include <QPainter>
#include <QVBoxLayout>

TallyfoxDeskApp::TallyfoxDeskApp(channel::Messenger *messenger, QWidget *parent)
    : QWidget(parent),
      m_messenger(messenger),
      m_languageBloc(new LanguageBloc([] { return AllServices::instance().languageConfigurationService.get(); }, this)),
      m_themeCubit(new ThemeCustomCubit(nullptr, this)),
      m_router(nullptr)
{
    setObjectName(QStringLiteral("TallyfoxDeskApp"));
    applyLanguage();
    applyTheme(m_themeCubit->themeData());
    connect(m_themeCubit, &BlocBase::stateChanged, this, [this] {
        applyTheme(m_themeCubit->themeData());
        update();
    });
    connect(m_languageBloc, &BlocBase::stateChanged, this, &TallyfoxDeskApp::applyLanguage);
    // Coming back to the front re-applies the theme mode (the system appearance may have changed).
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            refreshTheme();
        }
    });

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
}

void TallyfoxDeskApp::refreshTheme()
{
    m_themeCubit->changeTheme(m_themeCubit->getCurrentTheme());
}

void TallyfoxDeskApp::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), CurrentTheme::instance().colors().background);
}
