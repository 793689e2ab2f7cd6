#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace standin {

// Deletes sign-in accounts of the Firebase Auth emulator at `address` ("127.0.0.1:PORT") for the
// project, as a backend with admin rights does when an account is deleted. Each call waits for the
// emulator's answer without running the event loop (so no other request is answered meanwhile)
// and gives the reason when the account could not be deleted.
std::function<std::optional<QString>(const QString &uid)> emulatorAccountDeleter(QString address, QString projectId);

} // namespace standin
