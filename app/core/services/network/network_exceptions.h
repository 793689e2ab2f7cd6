#pragma once

#include "services/network/http_exchange.h"

#include <QString>

#include <exception>
#include <string>

// A request that got no answer: refused, host not found, connection lost, TLS failure,
// or an error of the HTTP client. Its text never contains a header (so never the token).
class NetworkException : public std::exception {
public:
    NetworkException(HttpExchange::NetworkError code, QString message);

    HttpExchange::NetworkError code() const { return m_code; }
    const QString &message() const { return m_message; }
    // True when the request surely never reached the server (no connection was made), so
    // sending it again cannot apply it twice.
    bool beforeConnection() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    HttpExchange::NetworkError m_code;
    QString m_message;
    std::string m_what;
};

// No complete answer in time: the one time-out of the backend client (one attempt), the store
// clients and sign-in. A request that got no answer, so a NetworkException (code TimeoutError).
class TimeoutException : public NetworkException {
public:
    explicit TimeoutException(QString message);
};
