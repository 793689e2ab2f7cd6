#pragma once

#include "data/app_version.h"
#include "data/application.h"

#include <QString>

// The plain-text report of one stored store-listing version: a head with the application and the
// version, then one section per region of the version's metadata with its store texts. UTF-8,
// every line ended by a line feed.
namespace VersionTextExport {

QString buildReport(const Application &application, const AppVersion &version);

// "<name>_v<version>_<yyyy-MM-dd>.txt": the name keeps ASCII letters, digits, "_", "-" and white
// space; the version loses path separators, control characters and runs of dots, so the proposed
// name never points into another folder.
QString suggestedFileName(const Application &application, const AppVersion &version);

// The plain text form of a metadata value: texts unchanged, whole numbers in decimal, reals in
// their shortest form with at least one digit after the point, lists joined by ", ".
QString plainValue(const Json &value);

} // namespace VersionTextExport
