#include "host/host_application.h"
#include "host/host_runner.h"

int main(int argc, char *argv[])
{
    HostApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyfox"));
    QApplication::setOrganizationName(QStringLiteral("Morvale"));
    QApplication::setApplicationVersion(QStringLiteral(TALLYFOX_VERSION));
    HostRunner runner;
    runner.start();
    return app.exec();
}
