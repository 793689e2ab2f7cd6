/*
 * Lets only http and https addresses with a host reach the desktop, and shows a message when
 * opening one fails.
 */
#include "host/open_in_browser.h"

#include "host/host_texts.h"
#include "host/host_message.h"

#include <QDesktopServices>

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

bool openInBrowser(const QUrl &url, QWidget *parent, const std::function<bool(const QUrl &)> &opener)
{
    // Refused without a message; the one below is for addresses that failed to open.
    if (!isWebAddress(url))
        return false;
    if (opener ? opener(url) : QDesktopServices::openUrl(url))
        return true;
    HostMessage::show(parent, QStringLiteral("noBrowser"), QStringLiteral("Tallyfox"),
                      HostTexts::instance()
                          .text(QStringLiteral("browser_missing"))
                          .replace(QStringLiteral("{address}"), url.toDisplayString()));
    return false;
}
