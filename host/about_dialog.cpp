#include "host/about_dialog.h"
#include "host/menu_texts.h"
#include "host/open_in_browser.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"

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

AboutDialog::AboutDialog(const BundleInfo &bundle, QWidget *parent) : QDialog(parent), m_bundle(bundle)
{
    setObjectName(QStringLiteral("AboutDialog"));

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

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("version"));
    m_version->setTextFormat(Qt::PlainText);
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_version);
    layout->addSpacing(10);

    const QFont small = scaled(font(), 11.0 / 13.0);  // the credits sit smaller than body text
    QPalette secondary = palette();
    QColor muted = secondary.color(QPalette::WindowText);
    muted.setAlphaF(0.65);
    secondary.setColor(QPalette::WindowText, muted);

    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setFont(small);
    m_description->setPalette(secondary);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    layout->addWidget(m_description);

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

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(m_buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    retranslate();
    connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, this, &AboutDialog::retranslate);
}

void AboutDialog::retranslate()
{
    setLayoutDirection(currentLayoutDirection());
    setWindowTitle(MenuTexts::text(QStringLiteral("menu_about"), m_bundle.name));
    m_version->setText(MenuTexts::text(QStringLiteral("about_version"))
                           .replace(QStringLiteral("{version}"), m_bundle.version)
                           .replace(QStringLiteral("{build}"), m_bundle.build));
    m_description->setText(MenuTexts::text(QStringLiteral("about_description")));
    if (QPushButton *close = m_buttons->button(QDialogButtonBox::Close))
        close->setText(MenuTexts::text(QStringLiteral("close")));
    // The description wraps within the window's width rather than widening it.
    m_description->setFixedWidth(340);
}
