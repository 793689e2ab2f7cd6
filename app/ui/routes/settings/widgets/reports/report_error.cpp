#include "routes/settings/widgets/reports/report_error.h"

#include "services/server_communication/exceptions.h"
#include "system/extensions/build_context_extension.h"

namespace {
const QString kGeneric = QStringLiteral("reports_error_generic");
}

ReportError ReportError::from(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ForbiddenException &) {
        return ReportError(QStringLiteral("reports_error_forbidden"));
    } catch (const HttpException &e) {
        if (e.statusCode() >= 400 && e.statusCode() <= 499)
            return ReportError(kGeneric, _readable(e.message()));
    } catch (...) {
    }
    return ReportError(kGeneric);
}

std::optional<QString> ReportError::_readable(const QString &message)
{
    const QString text = message.trimmed();
    if (text.isEmpty() || text == QLatin1String("Unknown error") || text.startsWith(QLatin1Char('<')) ||
        text.size() > 300)
        return std::nullopt;
    return text;
}

QString ReportError::resolve() const { return m_message ? *m_message : translate(m_key); }
