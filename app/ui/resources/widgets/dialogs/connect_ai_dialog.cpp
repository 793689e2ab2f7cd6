/*
 * Shows a server address with a copy button and a guide link, and reports on closing whether the
 * user made use of either. copy() and openGuide() set flags that are not reset while the dialog
 * lives, and refresh() draws the copy button from them and from the current theme. closeDialog()
 * passes the engaged flag to the scope as the dialog's answer. Both addresses are put together
 * from the site address in KitEnvironment each time they are asked for.
 */
#include "resources/widgets/dialogs/connect_ai_dialog.h"

#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/external_link.h"
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/kit_icon_view.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QLabel>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

QCoro::Task<bool> ConnectAiDialog::show(QWidget *context, double horizontalOffset)
{
    return showYesNoDialog([horizontalOffset](DialogScope scope) { return new ConnectAiDialog(horizontalOffset, scope); }, context);
}

// The path is appended as it stands, so the site address has to come without a trailing slash.
QString ConnectAiDialog::serverAddress() { return KitEnvironment::current().siteAddress + QStringLiteral("/mcp"); }
QString ConnectAiDialog::guideAddress() { return KitEnvironment::current().siteAddress + QStringLiteral("/#mcp"); }

ConnectAiDialog::ConnectAiDialog(double horizontalOffset, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, {horizontalOffset, 16, 460}, parent), m_scope(scope)
{
    setObjectName(QStringLiteral("ConnectAiDialog"));
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *badge = new KitIconView(KitIcon::sparkle, 16, &CustomThemes::accent);
    badge->setBackdrop(0.14, 32, 8);
    header->addWidget(badge);
    header->addWidget(dialog_look::label(translate(QStringLiteral("connect_ai_title")), 17, QFont::DemiBold, &dialog_look::textPrimary), 1);
    body()->addLayout(header);

    auto *text = dialog_look::label(translate(QStringLiteral("connect_ai_body")), 13, QFont::Normal, &dialog_look::textSecondary);
    text->setWordWrap(true);
    body()->addWidget(text);
    body()->addWidget(dialog_look::label(translate(QStringLiteral("connect_ai_url_label")), 12, QFont::DemiBold, &dialog_look::textPrimary));

    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("connectAiBox"));
    // Makes the bare widget draw the background and border given by its style sheet.
    box->setAttribute(Qt::WA_StyledBackground);
    auto paintBox = [box] {
        const CustomThemes &c = CurrentTheme::instance().colors();
        // The selector names the box, so the border and background do not spread to the label and
        // button inside it. HexArgb keeps the alpha of the theme colours, which a plain colour
        // name would lose.
        box->setStyleSheet(QStringLiteral("#connectAiBox{background:%1;border:1px solid %2;border-radius:10px;}")
                               .arg(c.fieldBackground.name(QColor::HexArgb), c.border.name(QColor::HexArgb)));
    };
    paintBox();
    // The box is the receiver, so the connection ends with it and the captured pointer is not used
    // after its deletion.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, box, paintBox);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 8, 8, 8);
    m_address = dialog_look::label(serverAddress(), 13, QFont::Normal, &dialog_look::textPrimary);
    m_address->setObjectName(QStringLiteral("connectAiAddress"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    m_address->setFont(mono);
    // An address reads from left to right in every language, so the label does not follow a
    // right-to-left interface.
    m_address->setLayoutDirection(Qt::LeftToRight);
    m_address->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxRow->addWidget(m_address, 1);
    // The label and colour given here are only a start; refresh() sets both, and the icon, at the
    // end of the constructor.
    m_copyButton = new LiquidGlassPillButton(translate(QStringLiteral("connect_ai_copy")), [this] { copy(); }, dialog_look::accent());
    m_copyButton->setObjectName(QStringLiteral("connectAiCopy"));
    boxRow->addWidget(m_copyButton);
    body()->addWidget(box);

    auto *guide = new ExternalLink(translate(QStringLiteral("connect_ai_guide")), [this] { openGuide(); }, 13);
    guide->setObjectName(QStringLiteral("connectAiGuide"));
    body()->addWidget(guide);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    auto *close = new LiquidGlassPillButton(translate(QStringLiteral("close")), [this] { closeDialog(); }, dialog_look::textSecondary());
    close->setObjectName(QStringLiteral("connectAiClose"));
    footer->addWidget(close);
    body()->addLayout(footer);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &ConnectAiDialog::refresh);
    refresh();
}

void ConnectAiDialog::refresh()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    // Once copied, the button keeps its "copied" text, green colour and check mark until the
    // dialog goes; a theme change redraws the same state.
    m_copyButton->setLabel(translate(m_copied ? QStringLiteral("connect_ai_copied") : QStringLiteral("connect_ai_copy")));
    m_copyButton->setColor(m_copied ? c.green : c.accent);
    m_copyButton->setIcon(m_copied ? KitIcon::check : KitIcon::copy);
}

void ConnectAiDialog::copy()
{
    // The flags are set before refresh(), which reads m_copied to choose the button's look.
    m_copied = true;
    m_engaged = true;
    refresh();
    QGuiApplication::clipboard()->setText(serverAddress());
}

void ConnectAiDialog::openGuide()
{
    // Counts as engagement as soon as the link is pressed, whatever comes of opening the page.
    // m_copied stays as it was, so the copy button does not change.
    m_engaged = true;
    refresh();
    KitEnvironment::current().openUrl(guideAddress());
}

// Only this path reports m_engaged: copying and then pressing close gives true, pressing close
// alone gives false.
void ConnectAiDialog::closeDialog() { m_scope.close(m_engaged); }
