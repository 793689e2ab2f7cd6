/*
 * Turns a caught exception into an error the report screens can show, and picks the text to
 * display for it.
 */
#include "routes/settings/widgets/reports/report_error.h"

#include "services/errors/error_text.h"
#include "system/extensions/build_context_extension.h"

ReportError ReportError::from(std::exception_ptr failure)
{
    UserError told = userError(failure, ErrorUse::reports);
    return ReportError(std::move(told.key), std::move(told.detail));
}

QString ReportError::resolve() const { return m_message ? *m_message : translate(m_key); }
