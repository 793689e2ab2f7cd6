#pragma once

#include <QString>

// Opens a link in the user's browser without waiting. When the desktop cannot open it (no
// browser set up), the user is told so in an error toast over the screen shown at that moment;
// a link that is not an http(s) address is refused and only logged.
void openLink(const QString &link);
