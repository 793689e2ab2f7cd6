#pragma once

#include "services/auth/firebase_options.h"

#include <QCoro/QCoroTask>

class FirebaseAuth;

// The default cloud app of the process: its options and its authentication instance.
namespace FirebaseApp {

// Creates the default app's authentication (the REST client, with the session kept in the
// system keychain) and restores the session of an earlier run. Runs once per process; later
// calls do nothing.
QCoro::Task<void> initializeApp(FirebaseOptions options);

// The default app's authentication, or null before initializeApp.
FirebaseAuth *auth();
const FirebaseOptions &options();

// Replaces the default app's authentication (tests); null removes it. Not owned.
void setAuthForTesting(FirebaseAuth *auth);

} // namespace FirebaseApp
