/*
 * Keeps one process-wide provider pointer, null until set; it is never deleted here.
 */
#include "services/server_communication/auth_token_provider.h"

namespace {
AuthTokenProvider *g_provider = nullptr;
}

AuthTokenProvider *AuthTokenProvider::instance() { return g_provider; }

void AuthTokenProvider::setInstance(AuthTokenProvider *provider) { g_provider = provider; }
