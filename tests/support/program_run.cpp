/*
 * Starts a command-line program, waits for it in a running event loop and packs its exit code and
 * output into one value; also writes test files.
 */
#include "program_run.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace testkit {

ProgramRun runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    if (!finished.wait(30000)) {
        process.kill();
        // The killed process has to be reaped first, so that exitStatus reads CrashExit and the
        // status becomes -1.
        process.waitForFinished();
    }
    return ProgramRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                      process.readAllStandardOutput(), process.readAllStandardError()};
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace testkit
