/*
 * Runs the local removals in a fixed order, dependents first and the application's own entry last.
 * Each service is null-checked separately, so a missing one does not stop the others.
 */
#include "services/portfolio/application_deletion.h"

#include "services/portfolio/app_version_service.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/keyword_service.h"

void deleteApplicationWithItsData(const QString &applicationId, KeywordService *keywords,
                                  AppVersionService *versions, ApplicationService *applications)
{
    if (keywords) keywords->deleteAllForApplication(applicationId);
    if (versions) versions->clearCacheForApplication(applicationId);
    if (applications) applications->deleteApplication(applicationId);
}
