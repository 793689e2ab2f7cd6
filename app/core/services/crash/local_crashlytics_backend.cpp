/*
 * Each crash-service call becomes one JSON object whose texts pass through redactSecrets, and
 * append then stamps it with the time, writes it as one line and trims the file once it outgrows
 * its cap. Nothing is written until setCollectionEnabled(true) has run, and that call also points
 * a process-wide terminate handler at the same file. The handler and the backends share the path
 * and its owner through globals, so the backend enabled last gets the fatal line, and disabling or
 * destroying that backend withdraws the path.
 */
#include "services/crash/local_crashlytics_backend.h"

#include "services/crash/error_description.h"
#include "utils/private_files.h"
#include "utils/time_source.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

namespace {

bool isWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// A hyphen belongs to a token but not to a word, so an "eyJ" after "-" may start a match, while
// one after "_", a letter or a digit may not.
bool isTokenChar(char16_t c) { return isWordChar(c) || c == u'-'; }

// Replaces with "[redacted]" each match of
//   \beyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*
// as a global pattern replacement does, in one pass: every "eyJ" inside one run of token
// characters leads to the same ".", so what follows that run is read once per run, not once per
// "eyJ".
QString redactTokenTriples(const QString &input)
{
    const char16_t *t = reinterpret_cast<const char16_t *>(input.utf16());
    const qsizetype n = input.size();
    const auto runEnd = [t, n](qsizetype from) {
        while (from < n && isTokenChar(t[from])) {
            ++from;
        }
        return from;
    };
    QString out;
    qsizetype copied = 0;
    qsizetype headStart = 0, headEnd = 0; // the last run read after an "eyJ"
    qsizetype tailEnd = -1;               // where a match whose head ends at headEnd ends; -1: none
    qsizetype s = 0;
    while (s + 3 <= n) {
        if (t[s] != u'e' || t[s + 1] != u'y' || t[s + 2] != u'J' || (s > 0 && isWordChar(t[s - 1]))) {
            ++s;
            continue;
        }
        const qsizetype head = s + 3;
        // Reads ahead again when head lies outside the last run. For "eyJabcd.efgh.ij" head is 3,
        // headEnd 7, middleEnd 12 and tailEnd 15, so the whole text is replaced; with a middle of
        // three characters tailEnd would stay -1.
        if (head < headStart || head >= headEnd) {
            headStart = head;
            headEnd = runEnd(head);
            tailEnd = -1;
            if (headEnd < n && t[headEnd] == u'.') {
                const qsizetype middleEnd = runEnd(headEnd + 1);
                if (middleEnd - (headEnd + 1) >= 4 && middleEnd < n && t[middleEnd] == u'.') {
                    tailEnd = runEnd(middleEnd + 1);
                }
            }
        }
        if (tailEnd < 0 || headEnd - head < 4) {
            ++s;
            continue;
        }
        out += QStringView(input).sliced(copied, s - copied);
        out += QStringLiteral("[redacted]");
        // The search resumes behind the match, so matches cannot overlap, and copied marks the
        // first input character not yet in out.
        copied = tailEnd;
        s = tailEnd;
    }
    // A match ends well past index 0, so zero here means none was found.
    if (copied == 0) {
        return input;
    }
    out += QStringView(input).sliced(copied);
    return out;
}

// The file the terminate handler writes to, and the handler it replaced.
std::mutex g_fatalMutex;
// Empty while no backend wants a fatal line; the handler then goes straight on to the one it
// replaced.
std::string g_fatalPath;
const LocalCrashlyticsBackend *g_fatalOwner = nullptr;
std::terminate_handler g_previousTerminate = nullptr;
// Guards against a second set_terminate, which would return onTerminate itself as the previous
// handler and make it call itself without end.
bool g_terminateInstalled = false;

QString nowText()
{
    // The division drops the rest below a millisecond: 1,500,999 microseconds become 1,500 ms.
    const std::int64_t micros = TimeSource::instance().wallMicros();
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC).toString(Qt::ISODateWithMs);
}

Json text(const QString &value) { return toJson(redactSecrets(value)); }

[[noreturn]] void onTerminate()
{
    std::string path;
    {
        // The lock covers just the copy, so describing the error and writing the file happen
        // without it.
        std::lock_guard lock(g_fatalMutex);
        path = g_fatalPath;
    }
    if (!path.empty()) {
        try {
            // Terminate can also be reached with no exception in flight; current_exception() is
            // then null and these defaults stay.
            CrashError error{QStringLiteral("unknown"), QStringLiteral("terminate called without an active exception")};
            if (std::exception_ptr current = std::current_exception()) error = describeError(current);
            Json line = Json::object();
            line["time"] = nowText().toStdString();
            line["kind"] = "fatal";
            line["error_type"] = text(error.type);
            line["error"] = text(error.text);
            line["stack"] = text(currentStackTrace());
            // Without indentation the dump has no raw line breaks, as those inside texts are
            // escaped, so one record stays one line. Invalid UTF-8 is replaced, where the default
            // handling would throw and lose the record.
            const std::string out = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
            // The reports are the user's alone, also a file this line is the first of.
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) {
                const ssize_t written = ::write(fd, out.data(), out.size());
                (void)written;
                ::close(fd);
            }
        } catch (...) {
            // The program is ending on a fatal error: a line that cannot be written is lost, and
            // nothing may escape the terminate handler.
        }
    }
    // The abort is reached when there was no earlier handler or when it returns, since a terminate
    // handler must not return.
    if (g_previousTerminate) g_previousTerminate();
    std::abort();
}

} // namespace

// The rules run one after another on the same text, so their order matters: the narrow shapes go
// first and the general "name=value" rule last.
QString redactSecrets(const QString &input)
{
    static const QRegularExpression bearer(QStringLiteral(R"(\bbearer\s+[A-Za-z0-9\-._~+/]+=*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression field(
        QStringLiteral(R"((["']?\b(?:password|passwd|pwd|secret|client_?secret|(?:id|refresh|access|auth)?_?token|)"
                       R"(api_?key|key|authorization|oob_?code|session|webhook_?url)\b["']?\s*[:=]\s*["']?)[^"'&\s,;}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Webhook addresses carry their secret in the path; a URL's user:password part; the
    // sign-in service's refresh tokens ("AMf-v..."), which also appear without a field name.
    static const QRegularExpression webhook(
        QStringLiteral(R"(\b(https?://(?:hooks\.slack\.com/(?:services|workflows|triggers)|)"
                       R"((?:[a-z0-9-]+\.)?discord(?:app)?\.com/api/webhooks))/[^\s"'<>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression urlCredentials(QStringLiteral(R"(\b([a-z][a-z0-9+.\-]*://)[^\s/?#@:"']+:[^\s/?#@"']*@)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression refreshToken(QStringLiteral(R"(\bAMf-v[A-Za-z0-9_\-]{16,})"));
    QString out = input;
    out.replace(webhook, QStringLiteral("\\1/[redacted]"));
    out.replace(urlCredentials, QStringLiteral("\\1[redacted]@"));
    out.replace(refreshToken, QStringLiteral("[redacted]"));
    // Must precede the field rule. In "authorization: Bearer abc" that rule's value ends at the
    // space, so run first it would mask the word "Bearer" and leave "abc" readable.
    out.replace(bearer, QStringLiteral("Bearer [redacted]"));
    out = redactTokenTriples(out);
    // The first group holds the field name, the separator and an opening quote, and the value
    // stops before a closing one, so "idToken":"x" turns into "idToken":"[redacted]" and keeps its
    // shape.
    out.replace(field, QStringLiteral("\\1[redacted]"));
    return out;
}

// Touches no file and leaves collection off; calls that record are dropped until it is enabled.
LocalCrashlyticsBackend::LocalCrashlyticsBackend(QString filePath)
    : m_filePath(filePath.isEmpty() ? defaultFilePath() : std::move(filePath))
{
}

LocalCrashlyticsBackend::~LocalCrashlyticsBackend()
{
    std::lock_guard lock(g_fatalMutex);
    // A backend enabled later may own the path by now, and its fatal line must survive the end of
    // this one.
    if (g_fatalOwner == this) {
        g_fatalOwner = nullptr;
        g_fatalPath.clear();
    }
}

QString LocalCrashlyticsBackend::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/crash/reports.jsonl");
}

// Like the other recording calls, this has no suspension point, and an exception from append
// reaches whoever awaits the task.
QCoro::Task<void> LocalCrashlyticsBackend::recordError(CrashError error, QString stackTrace, QString reason, bool fatal)
{
    Json line = Json::object();
    line["kind"] = fatal ? "fatal" : "error";
    line["error_type"] = text(error.type);
    line["error"] = text(error.text);
    line["reason"] = text(reason);
    line["stack"] = text(stackTrace);
    append(std::move(line));
    co_return;
}

QCoro::Task<void> LocalCrashlyticsBackend::recordFrameworkError(FrameworkErrorDetails details)
{
    Json line = Json::object();
    line["kind"] = "fatal";
    // Tells these lines from the fatal ones of recordError and of the terminate handler, which
    // carry no source.
    line["source"] = "framework";
    line["error_type"] = text(details.exception.type);
    line["error"] = text(details.exception.text);
    line["context"] = text(details.context);
    line["stack"] = text(details.stackTrace);
    Json info = Json::array();
    for (const QString &l : details.information) info.push_back(text(l));
    line["information"] = std::move(info);
    append(std::move(line));
    co_return;
}

QCoro::Task<void> LocalCrashlyticsBackend::log(QString message)
{
    Json line = Json::object();
    line["kind"] = "log";
    line["message"] = text(message);
    append(std::move(line));
    co_return;
}

QCoro::Task<void> LocalCrashlyticsBackend::setCustomKey(QString key, Json value)
{
    Json line = Json::object();
    line["kind"] = "custom_key";
    line["key"] = toJson(key);
    // Numbers, booleans and other non-string values keep their JSON type.
    line["value"] = value.is_string() ? text(jsonString(value)) : value;
    append(std::move(line));
    co_return;
}

QCoro::Task<void> LocalCrashlyticsBackend::setUserIdentifier(QString id)
{
    Json line = Json::object();
    line["kind"] = "user";
    line["id"] = text(id);
    append(std::move(line));
    co_return;
}

QCoro::Task<void> LocalCrashlyticsBackend::setCollectionEnabled(bool enabled)
{
    m_enabled = enabled;
    std::lock_guard lock(g_fatalMutex);
    if (enabled) {
        // The terminate handler opens the file but creates no folder, so the folder has to exist
        // beforehand.
        private_files::makeFolder(QFileInfo(m_filePath).absolutePath());
        g_fatalPath = QFile::encodeName(m_filePath).toStdString();
        g_fatalOwner = this;
        if (!g_terminateInstalled) {
            g_previousTerminate = std::set_terminate(onTerminate);
            g_terminateInstalled = true;
        }
    } else if (g_fatalOwner == this) {
        g_fatalOwner = nullptr;
        g_fatalPath.clear();
    }
    co_return;
}

// The one way to the file for all recording calls. Failing to open it for the new line throws;
// failing to reopen it for trimming is passed over, and the next append tries again because the
// size is still above the cap.
void LocalCrashlyticsBackend::append(Json line)
{
    if (!m_enabled) return;
    Json stamped = Json::object();
    stamped["time"] = nowText().toStdString();
    // Fields are copied over the stamp, so a caller that set its own "time" would replace it; none
    // here does.
    for (auto &[k, v] : line.items()) stamped[k] = std::move(v);
    const QByteArray bytes = QByteArray::fromStdString(stamped.dump(-1, ' ', false, Json::error_handler_t::replace)) + '\n';

    // The reports hold the user's id and what went wrong: the folder and the file are the
    // user's alone.
    private_files::makeFolder(QFileInfo(m_filePath).absolutePath());
    // Comes before the open, because opening for append would itself create a missing file with
    // default permissions.
    private_files::makeFile(m_filePath);
    QFile file(m_filePath);
    if (!file.open(QIODevice::Append)) {
        throw std::runtime_error("cannot write " + m_filePath.toStdString());
    }
    file.write(bytes);
    const qint64 size = file.size();
    file.close();
    if (size <= maxBytes) return;

    // Over the cap: keep the newest lines that fit in three quarters of it.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray all = file.readAll();
    file.close();
    // Trimming below the cap leaves room for more lines before the file is rewritten again: with
    // the default 1,048,576 bytes, 786,432 are kept.
    const qint64 keep = maxBytes * 3 / 4;
    qsizetype start = all.size() > keep ? all.size() - keep : 0;
    if (start > 0) {
        // Searching from one byte before start keeps a line that begins exactly at start;
        // otherwise the cut line is dropped up to its newline. If the newest line alone exceeds
        // the kept size, start reaches the end and the file is left empty.
        const qsizetype nl = all.indexOf('\n', start - 1);
        start = nl < 0 ? all.size() : nl + 1;
    }
    QFile out(m_filePath);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(all.mid(start));
}
