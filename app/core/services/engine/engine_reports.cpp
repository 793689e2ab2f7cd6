/*
 * Forwards the engine's parse and server errors to the crash reporting service, together with a
 * stack trace taken at the call.
 */
#include "services/engine/engine_reports.h"

#include "services/crash/crash_reporting_service.h"
#include "services/crash/error_description.h"
#include "services/crash/reported_failure.h"

namespace engine_reports {

void parseError(std::exception_ptr error, const QString &label)
{
    CrashReportingService::instance().recordParseError(error, currentStackTrace(1), label);
}

// The recorder takes an exception pointer, so the two texts are wrapped in a ReportedFailure
// without being thrown.
void serverError(const QString &message, const QString &detail, const QString &key, const QString &reason)
{
    CrashReportingService::instance().recordNonFatal(std::make_exception_ptr(ReportedFailure(message, detail)),
                                                     currentStackTrace(1), key, reason);
}

} // namespace engine_reports
