/*
 * Builds the options in layers: release() copies the compiled-in macros, fromEnvironment() starts
 * from that copy and replaces single fields, and parseEmulatorAddress() decides whether an
 * emulator address may be used. A variable that is unset or empty leaves the field below it as it
 * was. The emulator step comes last because it also chooses its own key and project where the
 * environment names none.
 */
#include "services/auth/firebase_options.h"

#include "channel/web_address.h"

#include <QtGlobal>

#ifndef TALLYFOX_FIREBASE_API_KEY
#define TALLYFOX_FIREBASE_API_KEY ""
#endif
#ifndef TALLYFOX_FIREBASE_APP_ID
#define TALLYFOX_FIREBASE_APP_ID ""
#endif
#ifndef TALLYFOX_FIREBASE_SENDER_ID
#define TALLYFOX_FIREBASE_SENDER_ID ""
#endif
#ifndef TALLYFOX_FIREBASE_PROJECT_ID
#define TALLYFOX_FIREBASE_PROJECT_ID "tallyfox"
#endif
#ifndef TALLYFOX_FIREBASE_AUTH_DOMAIN
#define TALLYFOX_FIREBASE_AUTH_DOMAIN "tallyfox.firebaseapp.com"
#endif
#ifndef TALLYFOX_FIREBASE_STORAGE_BUCKET
#define TALLYFOX_FIREBASE_STORAGE_BUCKET "tallyfox.appspot.com"
#endif

FirebaseOptions FirebaseOptions::release()
{
    FirebaseOptions options;
    options.apiKey = QStringLiteral(TALLYFOX_FIREBASE_API_KEY);
    options.appId = QStringLiteral(TALLYFOX_FIREBASE_APP_ID);
    options.messagingSenderId = QStringLiteral(TALLYFOX_FIREBASE_SENDER_ID);
    options.projectId = QStringLiteral(TALLYFOX_FIREBASE_PROJECT_ID);
    options.authDomain = QStringLiteral(TALLYFOX_FIREBASE_AUTH_DOMAIN);
    options.storageBucket = QStringLiteral(TALLYFOX_FIREBASE_STORAGE_BUCKET);
    options.bundleId = QStringLiteral(TALLYFOX_APP_ID);
    return options;
}

std::optional<FirebaseOptions::Emulator> FirebaseOptions::parseEmulatorAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The last colon is the separator, so an IPv6 host keeps its own: "[::1]:9099" splits into
    // "[::1]" and "9099". A result of -1 (no colon) or 0 (no host) is refused.
    const int colon = trimmed.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) {
        return std::nullopt;
    }
    QString host = trimmed.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        // The loopback check and the returned Emulator get the bare address, "::1" rather than
        // "[::1]".
        host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const int port = trimmed.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535) {
        return std::nullopt;
    }
    if (!web_address::isLoopbackHost(host)) {
        return std::nullopt;
    }
    return Emulator{host, port};
}

FirebaseOptions FirebaseOptions::fromEnvironment()
{
    FirebaseOptions options = release();
    auto override = [](const char *name, QString &field) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            field = value;
        }
    };
    override("TALLYFOX_FIREBASE_API_KEY", options.apiKey);
    override("TALLYFOX_FIREBASE_PROJECT_ID", options.projectId);
    override("TALLYFOX_FIREBASE_AUTH_DOMAIN", options.authDomain);
    const QString emulator = qEnvironmentVariable("TALLYFOX_AUTH_EMULATOR");
    if (!emulator.isEmpty()) {
        // A refused address leaves the emulator unset and the key and project untouched, so the
        // options still describe the cloud.
        options.emulator = parseEmulatorAddress(emulator);
        if (!options.emulator) {
            qWarning("TALLYFOX_AUTH_EMULATOR must be a loopback host:port; ignored");
        } else {
            // The emulator accepts any key; a demo project keeps it away from real services.
            if (qEnvironmentVariable("TALLYFOX_FIREBASE_API_KEY").isEmpty()) {
                // The test looks at the variable, not at options.apiKey: a built-in key is
                // replaced here, while one given through the environment stays.
                options.apiKey = QStringLiteral("emulator-api-key");
            }
            if (qEnvironmentVariable("TALLYFOX_FIREBASE_PROJECT_ID").isEmpty()) {
                options.projectId = QStringLiteral("demo-tallyfox");
            }
        }
    }
    return options;
}
