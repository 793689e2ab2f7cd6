#pragma once

#include <QString>

class AppVersionService;
class ApplicationService;
class KeywordService;

// Deletes an application with what belongs to it: every keyword the team tracks for it, with
// its cached ranks and snapshots; its cached versions; then the application itself. Each goes
// locally at once and on the backend in the background. Services left null are skipped.
void deleteApplicationWithItsData(const QString &applicationId, KeywordService *keywords,
                                  AppVersionService *versions, ApplicationService *applications);
