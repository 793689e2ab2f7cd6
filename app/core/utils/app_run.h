#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>

class QObject;

// The application's run: from the first use while an application object exists to the start of
// that object's destructor. Waits and requests in flight bind to it, so that closing the
// application ends them (each finishes through its failure or "ended early" path while Qt still
// works) instead of leaving them suspended with nothing left to resume them; nothing new starts
// once the run is closing.
namespace app_run {

// An object that lives until the application closes; null without an application object, once it
// is closing, and on any thread but the application's.
QObject *scope();

// True from the start of the application object's destructor.
bool closing();

// Runs `action` when the run closes, after everything bound to the scope has ended; actions run in
// the order they were added. Does nothing without an application object or off its thread.
void atClose(std::function<void()> action);

// Resumes on a later turn of the event loop, or at once when the application is closing or
// closes first (no turn will come then). For long work that gives way to input and drawing: on
// the application's thread the work waiting here resumes one piece per turn, in the order it gave
// way, so that several long loops at once add one slice to a turn, not one slice each.
QCoro::Task<void> nextTurn();

// How long a slice of such work holds the thread before it gives way.
inline constexpr std::int64_t kSliceNanos = 2'000'000;

} // namespace app_run
