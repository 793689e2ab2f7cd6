#pragma once

#include <QString>

#include <stdexcept>

// A failure that has no exception of its own (a server status, a request that failed after its
// retries) or whose own text must not be sent (an unreadable answer). Its text is
// "<message>: <detail>".
class ReportedFailure : public std::runtime_error {
public:
    ReportedFailure(QString message, QString detail)
        : std::runtime_error((message + QStringLiteral(": ") + detail).toStdString()),
          message(std::move(message)), detail(std::move(detail))
    {
    }

    QString toString() const { return message + QStringLiteral(": ") + detail; }

    QString message;
    QString detail;
};
