/*
 * Supplies the working defaults behind KitEnvironment and lets a scoped object swap them. Rights
 * and refresh state are lambdas that ask the services when called, while the site address is read
 * once, when an environment is built. All callers share the single object that current() creates
 * on first use, and an override changes that object in place.
 */
#include "resources/widgets/shared/kit_environment.h"

#include "all_services.h"
#include "open_link.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"

#include <stdexcept>

#ifndef TALLYFOX_SITE_URL
#define TALLYFOX_SITE_URL "https://tallyfox.app"
#endif

namespace {

// Before the data services exist no team is known: nothing may be changed or deleted.
bool readRight(bool (AllServices::*getter)() const)
{
    try {
        return (AllServices::instance().*getter)();
    } catch (const std::logic_error &) {
        // Only std::logic_error turns into "no right"; an exception of another type passes on to
        // the caller.
        return false;
    }
}

// The product site: the release's setting, or TALLYFOX_SITE_URL from the environment (the sandbox),
// without a trailing "/".
QString siteAddressSetting()
{
    const QString fromEnv = qEnvironmentVariable("TALLYFOX_SITE_URL").trimmed();
    // A variable holding only spaces counts as unset, because it was trimmed first.
    QString address = fromEnv.isEmpty() ? QStringLiteral(TALLYFOX_SITE_URL) : fromEnv;
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

} // namespace

KitEnvironment KitEnvironment::fromServices()
{
    KitEnvironment env;
    env.canEdit = [] { return readRight(&AllServices::canEdit); };
    env.canDelete = [] { return readRight(&AllServices::canDelete); };
    env.refreshBusy = [] {
        const AllServices &all = AllServices::instance();
        return (all.autoRefreshService && all.autoRefreshService->isRunning) ||
               (all.manualRefreshService && all.manualRefreshService->isRunning);
    };
    env.openUrl = [](const QString &link) { openLink(link); };
    env.siteAddress = siteAddressSetting();
    return env;
}

KitEnvironment &KitEnvironment::current()
{
    static KitEnvironment env = fromServices();
    return env;
}

// m_previous is copied before the body writes to the shared object. Nested overrides must end in
// reverse order, or an older state would be put back too early.
KitEnvironmentOverride::KitEnvironmentOverride(KitEnvironment environment) : m_previous(KitEnvironment::current())
{
    KitEnvironment &env = KitEnvironment::current();
    const KitEnvironment defaults = KitEnvironment::fromServices();
    env.canEdit = environment.canEdit ? environment.canEdit : defaults.canEdit;
    env.canDelete = environment.canDelete ? environment.canDelete : defaults.canDelete;
    env.refreshBusy = environment.refreshBusy ? environment.refreshBusy : defaults.refreshBusy;
    env.openUrl = environment.openUrl ? environment.openUrl : defaults.openUrl;
    // An empty address means "keep the default", so an override cannot set an empty one.
    env.siteAddress = environment.siteAddress.isEmpty() ? defaults.siteAddress : environment.siteAddress;
}

KitEnvironmentOverride::~KitEnvironmentOverride() { KitEnvironment::current() = m_previous; }
