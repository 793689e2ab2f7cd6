#pragma once

#include <QString>

// The product website: its base address (a setting of the release; TALLYFOX_SITE_URL overrides
// it for the sandbox), and the opening of its pages and other links in the browser.
QString productSiteAddress();
// Opens an http or https address through the registry's link service without waiting; a refusal
// is dropped.
void openLinkLater(const QString &address);
