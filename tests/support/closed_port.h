#pragma once

#include <QtGlobal>

namespace testkit {

// A loopback port that nothing listens on: a connection to it is refused. The port stays bound
// (without listening) until the process ends, so no other program running at the same time can
// start listening on it.
quint16 closedPort();

} // namespace testkit
