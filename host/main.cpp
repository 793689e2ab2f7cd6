#include "host/host_application.h"
#include "host/host_runner.h"
#include "host/single_instance.h"

int main(int argc, char *argv[])
{
    HostApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyfox"));
    QApplication::setOrganizationName(QStringLiteral("Morvale"));
    QApplication::setApplicationVersion(QStringLiteral(TALLYFOX_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(TALLYFOX_APP_ID));

    // One copy per user: a later launch brings the running one to the front and ends.
    SingleInstance instance(QStringLiteral(TALLYFOX_APP_ID));
    if (!instance.claim())
        return 0;

    HostRunner runner;
    QObject::connect(&instance, &SingleInstance::activateRequested, &runner, &HostRunner::activate);
    runner.start();
    return app.exec();
}
