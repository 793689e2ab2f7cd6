/*
 * Builds the texts of the backend client's exceptions. The status family composes its text on
 * demand through the virtual toString(), while the address and path exceptions store theirs at
 * construction.
 */
#include "services/server_communication/exceptions.h"

BackendException::BackendException(QString message) : m_message(std::move(message)) {}

// Cannot move into the constructor: toString() is pure virtual there, as the derived part does not
// exist yet.
void BackendException::cacheText() const { m_what = toString().toStdString(); }

const char *BackendException::what() const noexcept
{
    if (m_what.empty()) {
        try {
            cacheText();
        } catch (...) {
            // Building the text can run out of memory, and an exception leaving a noexcept
            // function would end the program; a literal needs no allocation.
            return "BackendException";
        }
    }
    return m_what.c_str();
}

QString UnauthorizedException::toString() const { return QStringLiteral("UnauthorizedException: ") + message(); }
QString ForbiddenException::toString() const { return QStringLiteral("ForbiddenException: ") + message(); }
QString NotFoundException::toString() const { return QStringLiteral("NotFoundException: ") + message(); }
QString ServerException::toString() const { return QStringLiteral("ServerException: ") + message(); }

HttpException::HttpException(QString message, int statusCode)
    : BackendException(std::move(message)), m_statusCode(statusCode)
{
}

// Message "Teapot" with status 418 gives "HttpException: Teapot (status: 418)".
QString HttpException::toString() const
{
    // One arg() call: a "%1" inside the backend's message stays as written.
    return QStringLiteral("HttpException: %1 (status: %2)").arg(message(), QString::number(m_statusCode));
}

BackendAddressException::BackendAddressException(QString message) : m_what(message.toStdString()) {}

InvalidPathSegmentException::InvalidPathSegmentException(QString message) : m_what(message.toStdString()) {}
