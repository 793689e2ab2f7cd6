/*
 * Unwraps an optional translation; a present but empty text still beats the fallback.
 */
#include "system/language/current_text.h"

#include "system/language/app_localizations.h"

QString currentTextOr(const QString &key, const QString &fallback)
{
    return AppLocalizations::translateCurrent(key).value_or(fallback);
}
