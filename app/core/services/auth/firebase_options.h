#pragma once

#include <QString>
#include <optional>

// The cloud options the sign-in service is initialised with. The release's values are built in
// at build time (CMake cache variables TALLYFOX_FIREBASE_*); environment variables override
// them for tests and the local sandbox:
//   TALLYFOX_FIREBASE_API_KEY, TALLYFOX_FIREBASE_PROJECT_ID, TALLYFOX_FIREBASE_AUTH_DOMAIN,
//   TALLYFOX_AUTH_EMULATOR=host:port (the Firebase Auth emulator; loopback addresses only).
struct FirebaseOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString bundleId;

    // The Auth emulator's address, when sign-in goes to a local emulator instead of the cloud.
    struct Emulator {
        QString host;
        int port = 0;
    };
    std::optional<Emulator> emulator;

    // The release's built-in values.
    static FirebaseOptions release();
    // The release's values with the environment's overrides applied.
    static FirebaseOptions fromEnvironment();

    // Parses "host:port"; only loopback hosts are accepted, because the emulator speaks plain
    // http and passwords travel in its requests.
    static std::optional<Emulator> parseEmulatorAddress(const QString &text);
};
