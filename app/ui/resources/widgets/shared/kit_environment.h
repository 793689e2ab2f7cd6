#pragma once

#include <QString>

#include <functional>

// What the shared controls read from the rest of the application at the moment they need it:
// the active team's rights, whether a refresh runs, and where the product's web site is. The
// defaults read the service registry afresh at every call; tests replace them.
struct KitEnvironment {
    std::function<bool()> canEdit;
    std::function<bool()> canDelete;
    // True while the automatic or the manual refresh runs.
    std::function<bool()> refreshBusy;
    // Opens a link in the browser (through the registry's URL service by default).
    std::function<void(const QString &)> openUrl;
    // The product's web site, without a trailing "/".
    QString siteAddress;

    static KitEnvironment &current();
    // The registry-backed environment (what current() starts as).
    static KitEnvironment fromServices();
};

// Scoped replacement of the current environment (tests).
class KitEnvironmentOverride {
public:
    explicit KitEnvironmentOverride(KitEnvironment environment);
    ~KitEnvironmentOverride();
    KitEnvironmentOverride(const KitEnvironmentOverride &) = delete;
    KitEnvironmentOverride &operator=(const KitEnvironmentOverride &) = delete;

private:
    KitEnvironment m_previous;
};
