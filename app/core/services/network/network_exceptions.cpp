/*
 * Carries a failed request as a transport code and a text.
 */
#include "services/network/network_exceptions.h"

// m_what is built from m_message, declared before it, because `message` has been moved from.
NetworkException::NetworkException(HttpExchange::NetworkError code, QString message)
    : m_code(code), m_message(std::move(message)), m_what(m_message.toStdString())
{
}

bool NetworkException::beforeConnection() const { return HttpExchange::isBeforeConnection(m_code); }

TimeoutException::TimeoutException(QString message)
    : NetworkException(HttpExchange::NetworkError::TimeoutError, std::move(message))
{
}
