#include "utils/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace private_files {

bool makeFolder(const QString &path)
{
    if (!QDir().mkpath(path)) return false;
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}

bool makeFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // There, but not open to writing as it is (its mode, say): it gets the mode anyway.
        return ::chmod(native.constData(), 0600) == 0;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

void restrict(const QString &path)
{
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

} // namespace private_files
