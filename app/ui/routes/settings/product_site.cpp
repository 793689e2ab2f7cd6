#include "routes/settings/product_site.h"

#include "all_services.h"
#include "utils/detached.h"
#include "utils/url_service.h"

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
    auto service = AllServices::instance().urlService;
    if (!service)
        service = std::make_shared<UrlService>();
    spawnDetached([](std::shared_ptr<UrlService> urls, QString link) -> QCoro::Task<void> {
        try {
            co_await urls->open(link);
        } catch (...) {
        }
    }(service, address));
}
