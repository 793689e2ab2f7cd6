#pragma once

#include "services/refresh/refresh_worker_state.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The time-left arithmetic of the refresh progress bars. `nowMicros` is the wall clock in
// microseconds since the epoch; a worker's elapsed time is counted in whole seconds.
namespace refresh_estimate {

using Workers = QList<std::optional<WorkerState>>;

// The longest time still to go of the busy workers: a wait counts its announced seconds, a store
// request 2 s, a paused worker nothing.
int longestRest(const Workers &workers, std::int64_t nowMicros);

// The automatic and the manual refresh: the items not yet given to a worker, in rounds of the
// worker count, each round a pause plus a request, and then the longest rest.
int secondsLeft(int completed, int total, const Workers &workers, int workerCount, int pauseSeconds,
                std::int64_t nowMicros);

// The generic bar: the round in progress is covered by the longest rest.
int genericSecondsLeft(int completed, int total, const Workers &workers, int workerCount, int pauseSeconds,
                       int fetchSeconds, std::int64_t nowMicros);

// "~1h 2m 5s"; empty below one second.
QString formatDuration(int seconds);

} // namespace refresh_estimate
