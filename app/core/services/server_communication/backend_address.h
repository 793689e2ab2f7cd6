#pragma once

#include <QString>
#include <QUrl>

// The backend's base address: scheme, host (and port) of the backend followed by "/api/v1".
// The host is a setting of the release; the environment variable TALLYFOX_BACKEND_URL
// overrides it (tests and the local sandbox). Only https is accepted, except plain http to
// a loopback address.
namespace BackendAddress {

// The origin used when nothing overrides it.
QString defaultOrigin();

// The base address to use now: TALLYFOX_BACKEND_URL when set, the default otherwise, with
// "/api/v1" appended. Throws BackendAddressException when the address is not allowed.
QUrl resolve();

// Checks one address (an origin, or an origin with "/api/v1") and returns it as a base address
// ending in "/api/v1" (without a trailing "/"). Throws BackendAddressException.
QUrl checked(const QString &address);

} // namespace BackendAddress
