#include "services/stores/store_http.h"

#include "utils/app_run.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace store_http {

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

QCoro::Task<Answer> get(QNetworkAccessManager *manager, QUrl url, Headers headers, std::chrono::milliseconds timeout,
                        qint64 maxBodyBytes, std::shared_ptr<Cancel> cancel)
{
    throwIfCancelled(cancel, QStringLiteral("Request to ") + url.path());
    if (app_run::closing()) {
        throw CancelledError(QStringLiteral("Request to %1 cancelled: the application is closing").arg(url.path()));
    }
    QNetworkRequest request(url);
    for (const auto &header : headers) {
        request.setRawHeader(header.first, header.second);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(manager->get(request),
                                                                   [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *raw = reply.get();
    auto timedOut = std::make_shared<bool>(false);
    auto tooLarge = std::make_shared<bool>(false);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, tooLarge, maxBodyBytes](qint64 received, qint64) {
        if (received > maxBodyBytes && !*tooLarge) {
            *tooLarge = true;
            raw->abort();
        }
    });
    auto cancelled = std::make_shared<bool>(false);
    Cancel::Watch watch(cancel, [reply = QPointer<QNetworkReply>(raw), cancelled] {
        *cancelled = true;
        if (reply) {
            reply->abort();
        }
    });
    // The application closing cancels the request as its own cancel would.
    if (QObject *run = app_run::scope()) {
        QObject::connect(run, &QObject::destroyed, raw, [raw, cancelled] {
            *cancelled = true;
            raw->abort();
        });
    }
    timer.start(timeout);
    if (!raw->isFinished()) {
        co_await raw;
    }
    timer.stop();

    const QString path = url.path();
    if (*cancelled) {
        throw CancelledError(QStringLiteral("Request to %1 cancelled").arg(path));
    }
    if (*timedOut) {
        throw TimeoutError(QStringLiteral("No answer from %1 within %2 ms").arg(path).arg(timeout.count()));
    }
    if (*tooLarge) {
        throw RequestError(QStringLiteral("The answer of %1 is larger than %2 bytes").arg(path).arg(maxBodyBytes));
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw RequestError(QStringLiteral("Request to %1 failed: %2").arg(path, raw->errorString()));
    }
    Answer answer;
    answer.status = status.toInt();
    answer.body = raw->readAll();
    if (answer.body.size() > maxBodyBytes) {
        throw RequestError(QStringLiteral("The answer of %1 is larger than %2 bytes").arg(path).arg(maxBodyBytes));
    }
    answer.headers = raw->rawHeaderPairs();
    answer.path = path;
    answer.contentType = raw->rawHeader("Content-Type");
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

bool isAllowedBase(const QUrl &base)
{
    if (!base.isValid() || base.host().isEmpty()) {
        return false;
    }
    if (base.scheme() == QLatin1String("https")) {
        return true;
    }
    if (base.scheme() != QLatin1String("http")) {
        return false;
    }
    if (base.host() == QLatin1String("localhost")) {
        return true;
    }
    const QHostAddress address(base.host());
    return !address.isNull() && address.isLoopback();
}

QUrl baseFromEnvironment(const char *variable, const QUrl &fallback)
{
    const QByteArray value = qgetenv(variable);
    if (value.isEmpty()) {
        return fallback;
    }
    const QUrl url(QString::fromUtf8(value));
    if (!isAllowedBase(url)) {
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
        if (part.toLower().startsWith("charset=")) {
            charset = part.mid(8).trimmed();
            if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2) {
                charset = charset.mid(1, charset.size() - 2);
            }
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            return decoder.decode(answer.body);
        }
    }
    return QString::fromUtf8(answer.body);
}

} // namespace store_http
