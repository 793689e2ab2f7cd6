#include "routes/settings/product_site.h"

#include "open_link.h"

QString productSiteAddress()
{
    const QString fromEnv = qEnvironmentVariable("TALLYFOX_SITE_URL").trimmed();
    QString address = fromEnv.isEmpty() ? QStringLiteral("https://tallyfox.morvale.com") : fromEnv;
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

void openLinkLater(const QString &address)
{
    openLink(address);
}
