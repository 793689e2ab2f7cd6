#pragma once

#include "utils/timestamp.h"

#include <QList>
#include <QString>

#include <optional>

enum class WorkerPhase { waiting, fetching, paused };

struct WorkerAppInfo {
    QString appName;
    QString iconUrl;
    std::optional<Timestamp> lastCheckedAt;
};

// One worker slot as the worker cards show it.
struct WorkerState {
    QString keyword;
    QString country;
    WorkerPhase phase = WorkerPhase::fetching;
    Timestamp since;  // local time at which the slot was set
    int seconds = 0;  // announced length; a waiting card counts down from `since`
    QList<WorkerAppInfo> apps;
    bool storeUnreachable = false; // waiting because the store did not answer
};
