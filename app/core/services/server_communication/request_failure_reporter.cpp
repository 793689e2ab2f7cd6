/*
 * Forwards failures of backend requests to crash reporting, unless another reporter has been
 * installed. Callers go through instance(), which looks at the override on each call, so a
 * replacement takes effect from the next call on.
 */
#include "services/server_communication/request_failure_reporter.h"

#include "services/crash/crash_reporting_service.h"
#include "services/crash/error_description.h"

namespace {

class CrashRequestFailureReporter final : public RequestFailureReporter {
public:
    void serverError(int status, const QString &method, const QString &path) override
    {
        CrashReportingService::instance().recordServerError(status, method, path);
    }
    void parseError(std::exception_ptr error, const QString &label) override
    {
        CrashReportingService::instance().recordParseError(error, currentStackTrace(1), label);
    }
    void requestFailure(std::exception_ptr error, const QString &method, const QString &path) override
    {
        CrashReportingService::instance().recordRequestFailure(error, currentStackTrace(1), method, path);
    }
};

// Not owned: whoever installs a reporter must keep it alive until it is replaced or reset with
// nullptr.
RequestFailureReporter *g_override = nullptr;

} // namespace

RequestFailureReporter &RequestFailureReporter::instance()
{
    static CrashRequestFailureReporter crash;
    return g_override ? *g_override : crash;
}

void RequestFailureReporter::setInstance(RequestFailureReporter *reporter) { g_override = reporter; }
