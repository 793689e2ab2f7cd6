/*
 * Carries out the App Store GETs on top of HttpExchange and prepares what goes in and comes out of
 * them. buildUrl assembles an address from a base that baseFromEnvironment can supply, get sends
 * it and turns transport failures into this namespace's exceptions, and decodeText reads the text
 * of the Answer. No state is kept between calls, so calls do not depend on each other.
 */
#include "services/stores/store_http.h"
#include "services/network/network_exceptions.h"

#include "channel/web_address.h"

#include <QStringDecoder>

namespace store_http {

// The first header of that name wins when it is repeated; a missing one gives the same empty
// result as an empty value.
QByteArray Answer::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            return pair.second;
        }
    }
    return {};
}

void throwIfCancelled(const std::shared_ptr<Cancel> &cancel, const QString &what)
{
    if (cancel && cancel->isCancelled()) {
        throw CancelledError(what + QStringLiteral(" cancelled"));
    }
}

QCoro::Task<Answer> get(QUrl url, Headers headers, std::chrono::milliseconds timeout, qint64 maxBodyBytes,
                        std::shared_ptr<Cancel> cancel)
{
    // Copied before url is moved into the request, because the messages below and the Answer still
    // need it.
    const QString path = url.path();
    throwIfCancelled(cancel, QStringLiteral("Request to ") + path);
    HttpExchange::Request request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.timeout = timeout;
    request.maxBodyBytes = maxBodyBytes;
    request.redirects = HttpExchange::Redirects::NoLessSafe;
    request.cancel = std::move(cancel);
    HttpExchange::Answer received;
    try {
        auto exchange = HttpExchange::send(std::move(request));
        received = co_await std::move(exchange);
    } catch (const HttpExchange::Failure &failure) {
        // The switch names each kind, and only Transport leaves it, to become the UnreachableError
        // below.
        switch (failure.kind()) {
        case HttpExchange::Failure::Kind::Closing:
            throw CancelledError(QStringLiteral("Request to %1 cancelled: the application is closing").arg(path));
        case HttpExchange::Failure::Kind::Cancelled:
            throw CancelledError(QStringLiteral("Request to %1 cancelled").arg(path));
        case HttpExchange::Failure::Kind::TimedOut:
            throw TimeoutException(QStringLiteral("No answer from %1 within %2 ms").arg(path).arg(timeout.count()));
        case HttpExchange::Failure::Kind::TooLarge:
            throw RequestError(QStringLiteral("The answer of %1 is larger than %2 bytes").arg(path).arg(maxBodyBytes));
        case HttpExchange::Failure::Kind::Transport:
            break;
        }
        throw UnreachableError(QStringLiteral("Request to %1 failed: %2").arg(path, failure.detail()));
    }
    Answer answer;
    answer.status = received.status;
    answer.body = std::move(received.body);
    answer.headers = std::move(received.headers);
    answer.path = path;
    answer.contentType = answer.header("Content-Type");
    co_return answer;
}

QByteArray encodeComponent(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

QUrl buildUrl(const QUrl &base, const QString &path, const Query &query)
{
    QByteArray encoded = base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    encoded += QUrl::toPercentEncoding(path, "/");
    if (!query.isEmpty()) {
        encoded += '?';
        bool first = true;
        for (const auto &pair : query) {
            if (!first) {
                encoded += '&';
            }
            first = false;
            encoded += encodeComponent(pair.first);
            encoded += '=';
            encoded += encodeComponent(pair.second);
        }
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QUrl baseFromEnvironment(const char *variable, const QUrl &fallback)
{
    // An unset variable and one set to nothing both read as empty and select the fallback without
    // a warning.
    const QByteArray value = qgetenv(variable);
    if (value.isEmpty()) {
        return fallback;
    }
    const QUrl url(QString::fromUtf8(value));
    if (!web_address::isHttpsOrLoopback(url)) {
        qWarning("%s is not an https address or a loopback http address; using the built-in address", variable);
        return fallback;
    }
    return url;
}

QString decodeText(const Answer &answer)
{
    QByteArray charset;
    for (QByteArray part : answer.contentType.split(';')) {
        part = part.trimmed();
        // Only the comparison is lower-cased; the value keeps its case. With charset="ISO-8859-1"
        // the 8 characters of the prefix and then the quotes are cut off, leaving ISO-8859-1. A
        // later charset parameter replaces an earlier one.
        if (part.toLower().startsWith("charset=")) {
            charset = part.mid(8).trimmed();
            if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2) {
                charset = charset.mid(1, charset.size() - 2);
            }
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        // A charset Qt has no decoder for falls through to UTF-8.
        if (decoder.isValid()) {
            return decoder.decode(answer.body);
        }
    }
    return QString::fromUtf8(answer.body);
}

} // namespace store_http
