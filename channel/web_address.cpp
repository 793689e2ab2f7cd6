/*
 * Decides by scheme and host alone, without any network access, whether an address is https or
 * stays on this machine.
 */
#include "channel/web_address.h"

#include <QHostAddress>

namespace web_address {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    // setAddress accepts only literal IP addresses, so other names are refused without being
    // resolved.
    return address.setAddress(host) && address.isLoopback();
}

bool isHttpsOrLoopback(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme();
    if (scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) return true;
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && isLoopbackHost(url.host());
}

} // namespace web_address
