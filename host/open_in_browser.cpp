#include "host/open_in_browser.h"

#include <QDesktopServices>
#include <QMessageBox>

bool openInBrowser(const QUrl &url, QWidget *parent, const std::function<bool(const QUrl &)> &opener)
{
    if (opener ? opener(url) : QDesktopServices::openUrl(url))
        return true;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tallyfox"),
                                QStringLiteral("Tallyfox could not open %1: no web browser is set up on this computer.")
                                    .arg(url.toDisplayString()),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("noBrowser"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}
