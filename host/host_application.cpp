/*
 * Wraps event delivery in a catch-all, so that an exception becomes a report naming the event and
 * the receiver's class.
 */
#include "host/host_application.h"

#include "app/ui/main.h"

#include <QEvent>
#include <QMetaEnum>

HostApplication::HostApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool HostApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // An event type without a name in the enum gives an empty string here, and its number is
        // used in the report instead.
        const QString eventName = QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type()));
        const QString receiverName = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
        const QString context = QStringLiteral("handling %1 for %2")
                                    .arg(eventName.isEmpty() ? QString::number(int(event->type())) : eventName,
                                         receiverName);
        try {
            reportFrameworkError(std::current_exception(), context);
        } catch (...) {
            // Reporting must never take the event loop down.
        }
        // The event counts as not handled.
        return false;
    }
}
