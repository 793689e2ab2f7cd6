/*
 * Writes unreadable responses and server errors to Qt's warning log, as plain text without added
 * quotes.
 */
#include "services/engine_reports.h"

#include <QDebug>

namespace engine_reports {

void parseError(std::exception_ptr error, const QString &label)
{
    try {
        // The error must not be null; only rethrowing it gives back its type and what().
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qWarning().noquote() << "Unreadable" << label << "response:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Unreadable" << label << "response";
    }
}

void serverError(const QString &message, const QString &detail, const QString &key, const QString &reason)
{
    qWarning().noquote() << message << detail << key << reason;
}

} // namespace engine_reports
