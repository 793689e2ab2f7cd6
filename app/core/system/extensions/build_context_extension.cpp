/*
 * Forwards to the active AppLocalizations at each call, so a language switch shows in the next
 * result; nothing is cached here.
 */
#include "system/extensions/build_context_extension.h"

#include "system/language/app_localizations.h"
#include "system/language/language_option.h"

QString translate(const QString &key) { return AppLocalizations::of().translate(key); }

QString formatCount(qint64 value) { return AppLocalizations::of().formatCount(value); }

Qt::LayoutDirection currentLayoutDirection()
{
    const auto option = language_option::fromLanguageCode(AppLocalizations::of().languageCode());
    return language_option::isRightToLeft(option) ? Qt::RightToLeft : Qt::LeftToRight;
}
