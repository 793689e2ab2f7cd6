#include "utils/detached.h"

#include <QDebug>

namespace {
DetachedErrorHook g_hook;
}

void setDefaultDetachedErrorHook(DetachedErrorHook hook) { g_hook = std::move(hook); }

void reportDetachedError(std::exception_ptr error)
{
    if (g_hook) {
        g_hook(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qWarning() << "[TASK] ERROR:" << e.what();
    } catch (...) {
        qWarning() << "[TASK] ERROR: unknown exception";
    }
}
