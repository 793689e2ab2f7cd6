#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>

// tallyfox-engine daily: one automatic refresh of every stale pair of a team against a backend and
// a store server, printed as JSON lines (worker events, backend requests, host calls, summary).
namespace daily_command {

void addOptions(QCommandLineParser &parser);
// The exit status: 0 for a finished run that checked every pair, 3 for a finished run with pairs
// it could not check (the summary's "failed"), 1 for a failure (message on stderr), 2 for a usage
// error.
int run(QCoreApplication &app, const QCommandLineParser &parser);

inline constexpr int kExitNotAllChecked = 3;

} // namespace daily_command
