#pragma once

#include <QApplication>

// The process's application object. An exception that escapes an event handler is caught here,
// reported to crash reporting as a framework error, and the event loop carries on.
class HostApplication : public QApplication {
public:
    HostApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
