/*
 * Picks the backend's address from the environment or the built-in default and normalises it to a
 * base address. Both sources pass the same check, so an address that resolve returns keeps the
 * scheme, host and path rules.
 */
#include "services/server_communication/backend_address.h"

#include "services/server_communication/exceptions.h"

#include "channel/web_address.h"

#ifndef TALLYFOX_BACKEND_ORIGIN
#define TALLYFOX_BACKEND_ORIGIN "https://api.tallyfox.app"
#endif

namespace BackendAddress {

namespace {
const QString kPrefix = QStringLiteral("/api/v1");
}

QString defaultOrigin() { return QStringLiteral(TALLYFOX_BACKEND_ORIGIN); }

QUrl checked(const QString &address)
{
    QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        throw BackendAddressException(QStringLiteral("The backend address is not a valid address"));
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        if (!web_address::isLoopbackHost(url.host())) {
            throw BackendAddressException(
                QStringLiteral("The backend address must use https (plain http only for loopback addresses)"));
        }
    } else if (scheme != QLatin1String("https")) {
        throw BackendAddressException(QStringLiteral("The backend address must use https"));
    }
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        throw BackendAddressException(QStringLiteral("The backend address must be a plain origin"));
    }
    // Trailing slashes go first, so the suffix test sees the bare path: "/" becomes "" and then
    // "/api/v1", while "/api/v1//" becomes "/api/v1" and gets no second prefix.
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    if (!path.endsWith(kPrefix)) {
        path += kPrefix;
    }
    url.setPath(path);
    return url;
}

QUrl resolve()
{
    // Read at every call; an unset and an empty variable both select the default.
    const QByteArray env = qgetenv("TALLYFOX_BACKEND_URL");
    return checked(env.isEmpty() ? defaultOrigin() : QString::fromUtf8(env));
}

} // namespace BackendAddress
