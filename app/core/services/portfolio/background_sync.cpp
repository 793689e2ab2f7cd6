/*
 * Two routes lead to one onSyncError callback: queued writes bring ready text through a hook that
 * co-owns its endpoint, direct calls bring an exception that is turned into text first.
 */
#include "services/portfolio/background_sync.h"

#include "services/errors/error_text.h"
#include "services/server_communication/base_server_service.h"

SyncQueue::Hooks reportingTo(std::shared_ptr<BaseServerService> endpoint)
{
    SyncQueue::Hooks hooks;
    hooks.dropped = [endpoint](const QString &text) {
        if (endpoint && endpoint->onSyncError) endpoint->onSyncError(text);
    };
    return hooks;
}

void reportSyncError(const std::shared_ptr<BaseServerService> &endpoint, std::exception_ptr error)
{
    if (endpoint && endpoint->onSyncError) {
        endpoint->onSyncError(userErrorText(error));
    }
}
