/*
 * Supplies the site's base address and opens links as detached tasks, whose exceptions are
 * swallowed.
 */
#include "routes/settings/product_site.h"

#include "all_services.h"
#include "resources/widgets/shared/kit_environment.h"
#include "utils/detached.h"
#include "utils/url_service.h"

QString productSiteAddress() { return KitEnvironment::current().siteAddress; }

void openLinkLater(const QString &address)
{
    auto service = AllServices::instance().urlService;
    if (!service)
        service = std::make_shared<UrlService>();
    // Service and address are parameters, so the coroutine frame owns them; captures would die
    // with the lambda.
    spawnDetached([](std::shared_ptr<UrlService> urls, QString link) -> QCoro::Task<void> {
        try {
            co_await urls->open(link);
        } catch (...) {
        }
    }(service, address));
}
