/*
 * Hands a link to the URL service in a detached task and turns a UrlOpenException into a
 * translated error toast.
 */
#include "open_link.h"

#include "all_services.h"
#include "system/extensions/build_context_extension.h"
#include "utils/detached.h"
#include "utils/toast_service.h"
#include "utils/url_service.h"

namespace {

QCoro::Task<void> openAndTell(std::shared_ptr<UrlService> urls, QString link)
{
    try {
        auto opening = urls->open(std::move(link));
        co_await std::move(opening);
    } catch (const UrlOpenException &) {
        const AllServices &services = AllServices::instance();
        ToastService().showError(translate(QStringLiteral("link_open_failed")),
                                 services.currentScreen ? services.currentScreen() : nullptr);
    }
}

} // namespace

void openLink(const QString &link)
{
    std::shared_ptr<UrlService> urls = AllServices::instance().urlService;
    // Without a registered service a new one is made; the shared pointer moved into the task keeps
    // it alive until opening has ended.
    if (!urls)
        urls = std::make_shared<UrlService>();
    spawnDetached(openAndTell(std::move(urls), link));
}
