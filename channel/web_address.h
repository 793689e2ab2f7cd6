#pragma once

#include <QString>
#include <QUrl>

// Which network addresses the program may reach: https anywhere, plain http only on this machine
// (the local sandbox, tests, a development backend). Shared by the application and the host.
namespace web_address {

// "localhost" in any case, or a loopback IP address (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString &host);

// A valid address with a host whose scheme is https, or http on a loopback host.
bool isHttpsOrLoopback(const QUrl &url);

} // namespace web_address
