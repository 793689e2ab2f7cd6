/*
 * Holds the process's single default app, whose client is created once and handed out by auth()
 * unless a replacement is set.
 */
#include "services/auth/firebase_app.h"

#include "services/auth/firebase_auth_client.h"
#include "services/auth/secret_store.h"

#include <QPointer>
#include <memory>

namespace {
struct DefaultApp {
    FirebaseOptions options;
    std::unique_ptr<FirebaseAuthClient> client;
    QPointer<FirebaseAuth> override;
    // Kept apart from the pointer, which turns null when the replacement is destroyed; auth() then
    // returns null rather than falling back to the client.
    bool overridden = false;
    bool initialised = false;
};

DefaultApp &app()
{
    static DefaultApp instance;
    return instance;
}
} // namespace

namespace FirebaseApp {

QCoro::Task<void> initializeApp(FirebaseOptions options)
{
    DefaultApp &state = app();
    if (state.initialised) {
        co_return;
    }
    // Set before the first suspension, so a second call during the restore returns at once,
    // without waiting for it.
    state.initialised = true;
    state.options = options;
    auto secrets = std::make_shared<KeychainSecretStore>(QStringLiteral(TALLYFOX_APP_ID));
    state.client = std::make_unique<FirebaseAuthClient>(std::move(options), std::move(secrets));
    // auth() already returns the client while this runs.
    auto restore = state.client->restoreSession();
    co_await std::move(restore);
}

FirebaseAuth *auth()
{
    DefaultApp &state = app();
    if (state.overridden) {
        return state.override.data();
    }
    return state.client.get();
}

const FirebaseOptions &options()
{
    return app().options;
}

void setAuthForTesting(FirebaseAuth *auth)
{
    DefaultApp &state = app();
    state.override = auth;
    state.overridden = auth != nullptr;
}

} // namespace FirebaseApp
