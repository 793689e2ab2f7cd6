#pragma once

#include "services/portfolio/sync_queue.h"
#include "utils/detached.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>

class BaseServerService;

// Hands a failure to the endpoint's onSyncError when one is set, else drops it.
void reportSyncError(const std::shared_ptr<BaseServerService> &endpoint, std::exception_ptr error);

// The hooks of a queued write whose final failure goes to the endpoint's onSyncError.
SyncQueue::Hooks reportingTo(std::shared_ptr<BaseServerService> endpoint);

// Starts a backend call without waiting for it; a failure goes to the endpoint's onSyncError.
// The endpoint is kept alive until the call has ended.
template <typename T>
void syncInBackground(std::shared_ptr<BaseServerService> endpoint, QCoro::Task<T> call)
{
    spawnDetached(std::move(call), [endpoint](std::exception_ptr error) { reportSyncError(endpoint, error); });
}
