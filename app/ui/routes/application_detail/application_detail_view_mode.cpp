/*
 * Turns a tab mode into its fixed, qualified text name.
 */
#include "routes/application_detail/application_detail_view_mode.h"

QString applicationDetailViewModeName(ApplicationDetailViewMode mode)
{
    switch (mode) {
    case ApplicationDetailViewMode::keywords: return QStringLiteral("ApplicationDetailViewMode.keywords");
    case ApplicationDetailViewMode::statistics: return QStringLiteral("ApplicationDetailViewMode.statistics");
    case ApplicationDetailViewMode::versions: return QStringLiteral("ApplicationDetailViewMode.versions");
    }
    // Reached only by a value cast from outside the enumerators, giving a null string.
    return {};
}
