#include "services/portfolio/background_sync.h"

#include "services/server_communication/base_server_service.h"
#include "services/server_communication/exceptions.h"

QString syncErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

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
        endpoint->onSyncError(syncErrorText(error));
    }
}
