#pragma once

#include <QString>

#include <exception>

// Where the backend client reports what went wrong: 5xx answers, unreadable answers and
// requests that failed after their last attempt. The default forwards to crash reporting;
// tests install a recording one.
class RequestFailureReporter {
public:
    virtual ~RequestFailureReporter() = default;

    virtual void serverError(int status, const QString &method, const QString &path) = 0;
    virtual void parseError(std::exception_ptr error, const QString &label) = 0;
    virtual void requestFailure(std::exception_ptr error, const QString &method, const QString &path) = 0;

    static RequestFailureReporter &instance();
    // nullptr restores the crash-reporting one.
    static void setInstance(RequestFailureReporter *reporter);
};
