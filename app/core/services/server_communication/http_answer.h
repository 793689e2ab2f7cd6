#pragma once

#include <QByteArray>
#include <QString>

// One answer of the backend, whatever its status.
struct HttpAnswer {
    int statusCode = 0;
    QByteArray body;
    QByteArray contentType; // the Content-Type header as received (may be empty)
    QString method;         // the request's method
    QString path;           // the path of the request's address, percent-encoded ("/api/v1/...")
};
