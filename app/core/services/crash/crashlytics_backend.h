#pragma once

#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// An error as the crash service sees it: the type name of the error as raised and its text.
struct CrashError {
    QString type;
    QString text;
};

// What the UI framework knows about an error it caught while delivering an event.
struct FrameworkErrorDetails {
    CrashError exception;
    QString stackTrace;
    QString context;          // where it happened, when known
    QStringList information;  // extra lines, may be empty
};

// The calls made to the crash service. Each call may fail; callers start them without waiting.
class CrashlyticsBackend {
public:
    virtual ~CrashlyticsBackend() = default;

    virtual QCoro::Task<void> recordError(CrashError error, QString stackTrace, QString reason, bool fatal = false) = 0;
    virtual QCoro::Task<void> recordFrameworkError(FrameworkErrorDetails details) = 0;
    virtual QCoro::Task<void> log(QString message) = 0;
    virtual QCoro::Task<void> setCustomKey(QString key, Json value) = 0;
    virtual QCoro::Task<void> setUserIdentifier(QString id) = 0;
    virtual QCoro::Task<void> setCollectionEnabled(bool enabled) = 0;
};
