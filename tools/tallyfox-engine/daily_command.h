#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>

// tallyfox-engine daily: one automatic refresh of every stale pair of a team against a backend and
// a store server, printed as JSON lines (worker events, backend requests, host calls, summary).
namespace daily_command {

void addOptions(QCommandLineParser &parser);
// The exit status: 0 for a finished run, 1 for a failure (message on stderr), 2 for a usage error.
int run(QCoreApplication &app, const QCommandLineParser &parser);

} // namespace daily_command
