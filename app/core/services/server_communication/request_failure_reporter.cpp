#include "services/server_communication/request_failure_reporter.h"

namespace {

class CrashRequestFailureReporter final : public RequestFailureReporter {
public:
    void serverError(int, const QString &, const QString &) override {}
    void parseError(std::exception_ptr, const QString &) override {}
    void requestFailure(std::exception_ptr, const QString &, const QString &) override {}
};

RequestFailureReporter *g_override = nullptr;

} // namespace

RequestFailureReporter &RequestFailureReporter::instance()
{
    static CrashRequestFailureReporter crash;
    return g_override ? *g_override : crash;
}

void RequestFailureReporter::setInstance(RequestFailureReporter *reporter) { g_override = reporter; }
