/*
 * Checks a link before handing it to the desktop, or to the opener given instead.
 */
#include "utils/url_service.h"

#include <QDebug>
#include <QDesktopServices>

QUrl UrlService::checkedUrl(const QString &link)
{
    // Trimmed first, so blanks around a pasted link don't make strict parsing fail.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return QUrl();
    return url;
}

QCoro::Task<void> UrlService::open(QString link)
{
    const QUrl url = checkedUrl(link);
    if (!url.isValid()) {
        qWarning() << "[UrlService] refused to open a link that is not an http(s) address";
        co_return;
    }
    const bool opened = m_opener ? m_opener(url) : QDesktopServices::openUrl(url);
    // Unlike a refused link, a failed hand-over reaches whoever awaits the task.
    if (!opened)
        throw UrlOpenException(QStringLiteral("The desktop could not open the link"));
}
