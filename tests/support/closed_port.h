#pragma once

#include <QtGlobal>

namespace testkit {

// A loopback port that nothing listens on: a connection to it is refused.
quint16 closedPort();

} // namespace testkit
