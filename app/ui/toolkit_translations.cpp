#include "toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

bool installToolkitTranslations(const QString &languageCode)
{
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (languageCode.isEmpty() || languageCode == QLatin1String("en")) {
        return false;
    }
    // Norwegian is tabled as "no"; the catalogues follow the locale names (nb).
    const QLocale locale(languageCode == QLatin1String("no") ? QStringLiteral("nb") : languageCode);
    auto translator = std::make_unique<QTranslator>();
    // Tries qtbase_<language>_<territory>, then qtbase_<language> (pt finds pt_BR, zh finds zh_CN).
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}
