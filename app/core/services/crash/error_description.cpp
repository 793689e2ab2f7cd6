/*
 * Turns exceptions and the call stack into text fit for a crash record. Exceptions are examined by
 * rethrowing them and letting the catch clauses sort them, because an exception_ptr gives no
 * direct access to its object. formatErrorMessage() builds on describeError(), which names types
 * through demangledTypeName(). A null pointer is accepted throughout and counts as an unknown
 * error that is not a format error.
 */
#include "services/crash/error_description.h"

#include "services/crash/format_error.h"
#include "services/crash/reported_failure.h"
#include "services/engine/engine_reports.h"
#include "services/stores/play_store/play_store_exceptions.h"
#include "services/server_communication/wire_errors.h"
#include "utils/json.h"

#include <QStringList>

#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#include <memory>

QString currentStackTrace(int skipFrames)
{
    constexpr int kMaxFrames = 64;
    void *frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    if (count <= 0) return {};
    // backtrace_symbols() allocates one block for all the strings, so a single free releases
    // everything.
    std::unique_ptr<char *, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    if (!symbols) return {};
    QStringList lines;
    // Frame 0 is this function, hence the start at 1; a negative skipFrames counts as 0.
    for (int i = 1 + std::max(0, skipFrames); i < count; ++i) {
        // "module(mangled+0x12) [0xabc]": demangle the symbol and leave out the absolute address,
        // which changes from run to run.
        QString line = QString::fromLocal8Bit(symbols.get()[i]);
        const qsizetype bracket = line.lastIndexOf(QStringLiteral(" ["));
        if (bracket > 0) line.truncate(bracket);
        const qsizetype open = line.indexOf('(');
        const qsizetype plus = line.indexOf('+', open);
        // Frames without a symbol, such as "app(+0x12)", have the plus right after the parenthesis
        // and stay as they are. "app(_Z3foov+0x12)" becomes "app(foo()+0x12)".
        if (open >= 0 && plus > open + 1) {
            const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLatin1();
            int status = -1;
            std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), &std::free);
            if (status == 0 && name) line = line.left(open + 1) + QString::fromUtf8(name.get()) + line.mid(plus);
        }
        lines << line;
    }
    return lines.join('\n');
}

QString demangledTypeName(const std::type_info &type)
{
    int status = -1;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    // A name that cannot be demangled is returned in its raw form, so the result still tells types
    // apart.
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromLatin1(type.name());
}

CrashError describeError(std::exception_ptr error)
{
    if (!error) return {QStringLiteral("unknown"), QStringLiteral("unknown error")};
    try {
        std::rethrow_exception(error);
    } catch (const ReportedFailure &e) {
        return {QStringLiteral("ReportedFailure"), e.toString()};
    } catch (const std::exception &e) {
        // Catching by reference keeps the object whole, so typeid gives the class that was thrown
        // and not std::exception.
        return {demangledTypeName(typeid(e)), QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("unknown"), QStringLiteral("unknown error")};
    }
}

bool isFormatError(std::exception_ptr error)
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const FormatError &) {
        // Also the backend client's and the store clients' format errors, which derive from it.
        return true;
    } catch (const Json::parse_error &) {
        return true;
    } catch (const PlayParseException &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString formatErrorMessage(std::exception_ptr error)
{
    QString text = describeError(error).text;
    // The JSON reader ends its message with "; last read: '<text>'", a quote of the input.
    const qsizetype quote = text.indexOf(QStringLiteral("; last read:"));
    // The quote may hold user data from a response; a message without the marker passes unchanged.
    if (quote >= 0) text.truncate(quote);
    return text;
}
