#include "support/closed_port.h"

#include <QHostAddress>
#include <QTcpServer>

namespace testkit {

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace testkit
