/*
 * Builds a fixed-size About window from a copy of the bundle's data and keeps its texts in the
 * current language. The constructor creates the widgets, leaving the translated ones empty, and
 * retranslate fills them in, once at the end of construction and again whenever HostTexts reports
 * a change.
 */
#include "host/about_dialog.h"
#include "host/host_look.h"
#include "host/host_texts.h"
#include "host/open_in_browser.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
    // Plain text keeps a name or version containing angle brackets from being read as markup.
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = HostLook::scaled(name->font(), 1.25);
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

    const QFont small = HostLook::small(font());  // the credits sit smaller than body text
    QPalette secondary = palette();
    // The muted colour is the palette's own text colour at 65 percent opacity, so it suits a light
    // or a dark palette. It is taken once, at construction.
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

    // Only a web address becomes a link.
    if (const QUrl site = bundle.siteUrl; isWebAddress(site)) {
        auto *link = new QLabel(this);
        link->setObjectName(QStringLiteral("siteLink"));
        link->setTextFormat(Qt::RichText);
        // Both parts are escaped because the label reads rich text: an ampersand in the address
        // must not end up as markup. The full address is the target, while only the host is shown.
        link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(site.toString(QUrl::FullyEncoded).toHtmlEscaped(), site.host().toHtmlEscaped()));
        link->setFont(small);
        link->setAlignment(Qt::AlignCenter);
        // With this off, the label emits linkActivated instead of opening the address itself, and
        // the click goes through openInBrowser.
        link->setOpenExternalLinks(false);
        connect(link, &QLabel::linkActivated, this, [this, site] { openInBrowser(site, this); });
        layout->addWidget(link);
    }
    layout->addSpacing(14);

    m_buttons = new QDialogButtonBox(this);
    m_buttons->setCenterButtons(true);
    // The text is empty until retranslate sets it. The reject role makes a click emit rejected,
    // which closes the dialog.
    m_close = m_buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setDefault(true);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(m_buttons);
    // The window follows its layout's size hint, so it adapts when a translation needs more lines,
    // and the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    HostLook::applyWindowLook(this);

    // This must come after all the widgets exist, since retranslate writes through m_version,
    // m_description and m_close unchecked.
    retranslate();
    connect(&HostTexts::instance(), &HostTexts::changed, this, &AboutDialog::retranslate);
}

void AboutDialog::retranslate()
{
    const HostTexts &texts = HostTexts::instance();
    setLayoutDirection(texts.direction());
    setWindowTitle(texts.text(QStringLiteral("menu_about"), m_bundle.name));
    // A pattern such as "{version} ({build})" with version 1.4.0 and build 52 becomes "1.4.0
    // (52)".
    m_version->setText(texts.text(QStringLiteral("about_version"))
                           .replace(QStringLiteral("{version}"), m_bundle.version)
                           .replace(QStringLiteral("{build}"), m_bundle.build));
    m_description->setText(texts.text(QStringLiteral("about_description")));
    m_close->setText(texts.text(QStringLiteral("close")));
    // The description wraps within the window's width rather than widening it.
    m_description->setFixedWidth(340);
}
