#pragma once

#include "app_export.h"

#include <QString>

#include <exception>

class QMainWindow;
namespace channel { class Messenger; }

// What the host hands to the application library when it starts it.
struct AppStartContext {
    QMainWindow *window = nullptr;        // the host's main window; the library fills its centre
    channel::Messenger *messenger = nullptr; // carries the platform and updater channels
};

// The library's one entry function: builds the root widget into the host's window and starts
// the application. Returns at once; start-up continues on the event loop.
TALLYFOX_APP_EXPORT void startApp(const AppStartContext &context);

// The host passes here the errors that escape the UI framework's event handlers; they go to
// crash reporting as framework errors. `context` says where it happened (may be empty).
TALLYFOX_APP_EXPORT void reportFrameworkError(std::exception_ptr error, const QString &context);
