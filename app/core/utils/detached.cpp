#include "utils/detached.h"

#include "utils/app_run.h"
#include "utils/outside_text.h"

#include <QDebug>

namespace {
DetachedErrorHook g_hook;
}

void setDefaultDetachedErrorHook(DetachedErrorHook hook) { g_hook = std::move(hook); }

void reportDetachedError(std::exception_ptr error)
{
    // Work cut off by the application closing ends with its failure; that is no fault to report.
    if (app_run::closing()) {
        return;
    }
    if (g_hook) {
        g_hook(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[TASK] ERROR:" << outside_text::forLog(QString::fromUtf8(e.what()));
    } catch (...) {
        qWarning() << "[TASK] ERROR: unknown exception";
    }
}
