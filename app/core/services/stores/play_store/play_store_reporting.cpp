#include "services/stores/play_store/play_store_service.h"

#include "services/crash/crash_reporting_service.h"
#include "services/crash/error_description.h"

namespace {

// The key and reason under which a failure of a Google Play operation is reported; none for
// failures that are not reported (transport failures, statuses below 500, missing apps).
std::optional<std::pair<QString, QString>> reportOf(const QString &operation, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PlayParseException &) {
        return std::pair{QStringLiteral("play:") + operation + QStringLiteral(":parse"),
                         QStringLiteral("Google Play ") + operation + QStringLiteral(" answer could not be read")};
    } catch (const PlayHttpException &error) {
        if (error.statusCode() >= 500) {
            const QString status = QString::number(error.statusCode());
            return std::pair{QStringLiteral("play:") + operation + u':' + status,
                             QStringLiteral("Google Play ") + operation + QStringLiteral(" answered ") + status};
        }
    } catch (...) {
        // Transport failures, statuses below 500 and missing apps are not reported.
    }
    return std::nullopt;
}

} // namespace

void PlayStoreService::reportFailure(const QString &operation, std::exception_ptr failure)
{
    const auto report = reportOf(operation, failure);
    if (!report) {
        return;
    }
    CrashReportingService::instance().recordNonFatal(failure, currentStackTrace(), report->first, report->second);
}
