#pragma once

#include <QString>

// The key's text in the language loaded last (AppLocalizations::translateCurrent), or the fallback
// when no table has the key (the tables failed to load). For texts written away from any screen:
// notifications, status lines.
QString currentTextOr(const QString &key, const QString &fallback);
