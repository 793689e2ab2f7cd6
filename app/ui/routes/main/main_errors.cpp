/*
 * Turns a caught exception into text to show, either by rethrowing it and sorting it by type or
 * through describeError.
 */
#include "routes/main/main_errors.h"

#include "services/crash/error_description.h"
#include "services/server_communication/exceptions.h"

// The pointer must hold an exception, because rethrowing a null one is undefined behaviour.
QString mainErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString failureText(std::exception_ptr failure) { return describeError(failure).text; }
