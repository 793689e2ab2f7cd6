#pragma once

#include <QString>

// Files that hold the user's data (the settings, the queue of unsent writes, the crash reports)
// are the user's alone, whatever the process's umask: their folders get mode 0700, the files
// 0600.
namespace private_files {

// Makes the folder (missing parents as usual) and gives it mode 0700. False when it cannot be
// made.
bool makeFolder(const QString &path);

// Creates the file when it is missing, with mode 0600 from the start (no one else can open it
// in between), and gives an existing one mode 0600. False when it cannot be made.
bool makeFile(const QString &path);

// Gives the file mode 0600 when it exists.
void restrict(const QString &path);

} // namespace private_files
