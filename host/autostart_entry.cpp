/*
 * Keeps a login item as one small desktop entry, at a path built from the configuration folder and
 * the application id. Whether it is on is not remembered here: status() reads the file afresh at
 * each call, so a change made by another program shows up. setEnabled() writes the file with the
 * command from execLine(), or removes it. With an empty configuration folder there is no path, and
 * both give up early.
 */
#include "host/autostart_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

AutostartEntry::AutostartEntry(QString configFolder, QString applicationId, QString executable)
    : m_configFolder(std::move(configFolder)), m_applicationId(std::move(applicationId)),
      m_executable(std::move(executable))
{
}

AutostartEntry AutostartEntry::forThisProgram(const QString &applicationId)
{
    return AutostartEntry(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), applicationId,
                          QCoreApplication::applicationFilePath());
}

QString AutostartEntry::folder() const
{
    return m_configFolder.isEmpty() ? QString() : m_configFolder + QStringLiteral("/autostart");
}

QString AutostartEntry::filePath() const
{
    return folder().isEmpty() ? QString() : folder() + QLatin1Char('/') + m_applicationId + QStringLiteral(".desktop");
}

// The backslash doubling has to follow the loop, so that it also covers the backslashes the loop
// adds: a dollar sign becomes \$ and then \\$, and a single backslash ends up as four. The outer
// quotes go on last, unescaped.
QString AutostartEntry::execLine(const QString &program)
{
    // Inside double quotes a backslash escapes ", `, $ and \ ...
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // ... a percent sign is doubled, since %x would be a field code ...
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // ... and the whole value is a string, whose own escaping doubles every backslash again.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

AutostartEntry::Status AutostartEntry::status() const
{
    Status status;
    const QString dir = folder();
    if (dir.isEmpty())
        return status;
    // Supported when the folder exists and is writable, or could be created.
    QFileInfo probe(dir);
    // Climbs to the nearest ancestor that exists; at the root both paths are equal, which ends the
    // loop. If only the configuration folder exists, that is the one tested.
    while (!probe.exists() && probe.absoluteFilePath() != probe.absolutePath())
        probe = QFileInfo(probe.absolutePath());
    status.supported = probe.exists() && probe.isDir() && probe.isWritable();

    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return status;
    bool inMainGroup = false;
    bool disabled = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if ((key == QLatin1String("Hidden") && value == QLatin1String("true"))
            || (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")))
            disabled = true;
    }
    // A file that opens counts as enabled unless one of the two keys turned it off, and no later
    // line can undo that.
    status.enabled = !disabled;
    return status;
}

bool AutostartEntry::setEnabled(bool enabled, QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString path = filePath();
    if (path.isEmpty())
        return fail(QStringLiteral("no configuration folder"));
    // Comes before the check of the program's path, so an entry can be removed whatever that path
    // holds. An absent file is a success.
    if (!enabled) {
        if (QFile::exists(path) && !QFile::remove(path))
            return fail(QStringLiteral("cannot remove %1").arg(path));
        return true;
    }
    // A line break in the path would end the Exec line and let the rest be read as further keys.
    for (const QChar c : m_executable) {
        if (c.category() == QChar::Other_Control)
            return fail(QStringLiteral("the program's path holds a control character"));
    }
    if (!QDir().mkpath(folder()))
        return fail(QStringLiteral("cannot create %1").arg(folder()));

    // One arg() call fills both markers in a single pass, so a percent sequence in the quoted path
    // is not taken for a marker.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tallyfox\n"
                                        "Exec=%1\n"
                                        "Icon=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execLine(m_executable), m_applicationId);
    // The text goes to a temporary file that commit() puts in place. A failed write makes commit()
    // fail too, so its result covers both.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.write(text.toUtf8());
    if (!file.commit())
        return fail(file.errorString());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    return true;
}
