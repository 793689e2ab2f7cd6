/*
 * Completes a chosen save path: "report" gains ".csv", "report.csv" stays unchanged.
 */
#include "services/export/file_save_dialog.h"

QString pathWithExtension(const QString &path, const QString &extension)
{
    const QString suffix = QLatin1Char('.') + extension;
    return path.endsWith(suffix, Qt::CaseSensitive) ? path : path + suffix;
}
