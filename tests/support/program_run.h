#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTemporaryDir;

namespace testkit {

// What a command-line program gave: its exit code (-1 when it crashed or had to be killed),
// its standard output and its standard error.
struct ProgramRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` while this process's event loop keeps serving (stand-in servers of the test
// answer it meanwhile); kills it when it has not finished after 30 seconds.
ProgramRun runProgram(const QString &program, const QStringList &arguments);

// Writes `bytes` to the file `name` in `dir` and gives its path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);

} // namespace testkit
