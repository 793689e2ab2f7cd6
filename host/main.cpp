#include "host/host_runner.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyfox"));
    QApplication::setOrganizationName(QStringLiteral("Morvale"));
    QApplication::setApplicationVersion(QStringLiteral(TALLYFOX_VERSION));
    HostRunner runner;
    runner.start();
    return app.exec();
}
