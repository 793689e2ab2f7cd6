/*
 * Gives the backend client a preset session and a place to report failures. The token provider
 * returns fixed values and counts each read; the reporter flattens every callback into a kind and
 * a text, which count() tallies by kind.
 */
#include "support/backend_fakes.h"

namespace testkit {

QCoro::Task<std::optional<QString>> FakeAuthTokenProvider::getIdToken()
{
    ++tokenRequests;
    // A copy: GCC 12 moves from a member named in co_return.
    std::optional<QString> copy = token;
    co_return copy;
}

std::optional<QString> FakeAuthTokenProvider::activeTeamId() const
{
    ++teamReads;
    return teamId;
}

RecordingFailureReporter::RecordingFailureReporter() { RequestFailureReporter::setInstance(this); }

// Clears the instance instead of restoring an earlier one, so recorders must not overlap in
// lifetime.
RecordingFailureReporter::~RecordingFailureReporter() { RequestFailureReporter::setInstance(nullptr); }

int RecordingFailureReporter::count(const QString &kind) const
{
    int n = 0;
    for (const auto &e : entries) {
        n += e.kind == kind ? 1 : 0;
    }
    return n;
}

namespace {
// An exception_ptr can only be read by rethrowing it, and it must not be null; a type outside
// std::exception gives a question mark.
QString textOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}
} // namespace

void RecordingFailureReporter::serverError(int status, const QString &method, const QString &path)
{
    entries.append({QStringLiteral("server"), QStringLiteral("%1 %2 %3").arg(status).arg(method, path)});
}

void RecordingFailureReporter::parseError(std::exception_ptr, const QString &label)
{
    entries.append({QStringLiteral("parse"), label});
}

void RecordingFailureReporter::requestFailure(std::exception_ptr error, const QString &method, const QString &path)
{
    entries.append({QStringLiteral("request"), method + QLatin1Char(' ') + path + QLatin1Char(' ') + textOf(error)});
}

} // namespace testkit
