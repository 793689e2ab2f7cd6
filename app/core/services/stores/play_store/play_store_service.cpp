// The Google Play client's store address, its session value and its hold on the transport.

#include "services/stores/play_store/play_store_service.h"

#include "services/stores/play_store/play_store_state.h"

QUrl PlayStoreService::defaultBaseUrl()
{
    // An unset variable and an empty one both read as an empty array, so both select the built-in
    // address.
    const QByteArray fromEnv = qgetenv("TALLYFOX_PLAY_BASE");
    if (!fromEnv.isEmpty()) {
        return QUrl(QString::fromUtf8(fromEnv));
    }
    return QUrl(QStringLiteral("https://play.google.com"));
}

QString PlayStoreService::defaultFSid()
{
    const QByteArray fromEnv = qgetenv("TALLYFOX_PLAY_FSID");
    if (!fromEnv.isEmpty()) {
        return QString::fromUtf8(fromEnv);
    }
    return QStringLiteral("-271828182845904523");
}

// State's constructor reads the session value here, so a later change to TALLYFOX_PLAY_FSID does
// not reach an existing service.
PlayStoreService::PlayStoreService(QUrl baseUrl) : d(std::make_shared<State>(std::move(baseUrl))) {}

PlayStoreService::~PlayStoreService() = default;

PlayTransport &PlayStoreService::transport() { return d->transport; }
