#pragma once

#include "utils/json.h"

#include <QString>

// The Google Play commands of tallyfox-engine: each reads a saved store answer and gives the
// JSON to print; a PlayParseException when the answer cannot be read.
namespace play_commands {

// A saved first search page: {"results": [{"appId", "title", "developer", "iconUrl"}...], "token"}.
Json search(const QByteArray &page);
// {"rank": N}: the 1-based position of the package on a saved first search page, 0 when absent.
Json rank(const QByteArray &page, const QString &appId);
// A saved detail page as the PlayAppDetails fields.
Json details(const QByteArray &page, const QString &appId);
// A saved suggestion answer as a list of texts.
Json suggest(const QByteArray &answer);

} // namespace play_commands
