#include "host/about_dialog.h"
#include "host/open_in_browser.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The font scaled by `factor`, whether its size is given in points or in pixels.
QFont scaled(QFont font, qreal factor)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    return font;
}

} // namespace

AboutDialog::AboutDialog(const BundleInfo &bundle, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("About %1").arg(bundle.name));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 20);
    layout->setSpacing(6);

    auto *icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/host/tallyfox.svg")).pixmap(96, 96));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addSpacing(8);

    auto *name = new QLabel(bundle.name, this);
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = scaled(name->font(), 1.25);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    auto *version = new QLabel(QStringLiteral("Version %1 (%2)").arg(bundle.version, bundle.build), this);
    version->setObjectName(QStringLiteral("version"));
    version->setTextFormat(Qt::PlainText);
    version->setAlignment(Qt::AlignCenter);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version);
    layout->addSpacing(10);

    const QFont small = scaled(font(), 11.0 / 13.0);  // the credits sit smaller than body text
    QPalette secondary = palette();
    QColor muted = secondary.color(QPalette::WindowText);
    muted.setAlphaF(0.65);
    secondary.setColor(QPalette::WindowText, muted);

    auto *credits = new QLabel(QStringLiteral("Keyword rank tracking for the App Store and Google Play."), this);
    credits->setTextFormat(Qt::PlainText);
    credits->setFont(small);
    credits->setPalette(secondary);
    credits->setAlignment(Qt::AlignCenter);
    credits->setWordWrap(true);
    layout->addWidget(credits);

    // Only http(s) site addresses become a link.
    const QUrl site = bundle.siteUrl;
    if (site.isValid() && (site.scheme() == QLatin1String("https") || site.scheme() == QLatin1String("http"))) {
        auto *link = new QLabel(this);
        link->setObjectName(QStringLiteral("siteLink"));
        link->setTextFormat(Qt::RichText);
        link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(site.toString(QUrl::FullyEncoded).toHtmlEscaped(), site.host().toHtmlEscaped()));
        link->setFont(small);
        link->setAlignment(Qt::AlignCenter);
        link->setOpenExternalLinks(false);
        connect(link, &QLabel::linkActivated, this, [this, site] { openInBrowser(site, this); });
        layout->addWidget(link);
    }
    layout->addSpacing(14);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    setMinimumWidth(340);
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));
}
