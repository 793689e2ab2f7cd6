#include "resources/widgets/dialogs/connect_ai_dialog.h"

#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/kit_environment.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace settings_ui;

namespace {

// A text link with a trailing arrow; a click runs the action.
class GuideLink : public QWidget {
public:
    GuideLink(const QString &text, std::function<void()> action) : m_action(std::move(action))
    {
        setObjectName(QStringLiteral("connectAiGuide"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto *label = plainLabel(text, 13);
        setLabelColor(label, CurrentTheme::instance().colors().accent);
        row->addWidget(label);
        row->addWidget(new GlyphLabel(glyph::openNew, [] { return CurrentTheme::instance().colors().accent; }, 12));
        row->addStretch(1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_action();
    }

private:
    std::function<void()> m_action;
};

} // namespace

QCoro::Task<bool> ConnectAiDialog::show(QWidget *context, double horizontalOffset)
{
    return openYesNoDialog(context, [horizontalOffset](DialogScope scope) { return new ConnectAiDialog(horizontalOffset, scope); });
}

QString ConnectAiDialog::serverAddress() { return KitEnvironment::current().siteAddress + QStringLiteral("/mcp"); }
QString ConnectAiDialog::guideAddress() { return KitEnvironment::current().siteAddress + QStringLiteral("/#mcp"); }

ConnectAiDialog::ConnectAiDialog(double horizontalOffset, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, {horizontalOffset, 16, 460}, parent), m_scope(scope)
{
    setObjectName(QStringLiteral("ConnectAiDialog"));
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *badge = new GlyphLabel(glyph::stars, [] { return CurrentTheme::instance().colors().accent; }, 16);
    badge->setFixedSize(32, 32);
    QColor faint = c.accent;
    faint.setAlpha(36);
    badge->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(faint.name(QColor::HexArgb)));
    badge->setAttribute(Qt::WA_StyledBackground);
    header->addWidget(badge);
    auto *title = plainLabel(translate(QStringLiteral("connect_ai_title")), 17);
    setLabelWeight(title, QFont::DemiBold);
    header->addWidget(title, 1);
    body()->addLayout(header);

    auto *text = plainLabel(translate(QStringLiteral("connect_ai_body")), 13);
    text->setWordWrap(true);
    setLabelColor(text, c.textSecondary);
    body()->addWidget(text);
    auto *label = plainLabel(translate(QStringLiteral("connect_ai_url_label")), 12);
    setLabelWeight(label, QFont::DemiBold);
    body()->addWidget(label);

    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("connectAiBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#connectAiBox{background:%1;border:1px solid %2;border-radius:10px;}")
                           .arg(c.fieldBackground.name(QColor::HexArgb), c.border.name(QColor::HexArgb)));
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 8, 8, 8);
    m_address = plainLabel(serverAddress(), 13);
    m_address->setObjectName(QStringLiteral("connectAiAddress"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    m_address->setFont(mono);
    m_address->setLayoutDirection(Qt::LeftToRight);
    m_address->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxRow->addWidget(m_address, 1);
    m_copyButton = new LiquidGlassPillButton(translate(QStringLiteral("connect_ai_copy")), [this] { copy(); }, c.accent);
    m_copyButton->setObjectName(QStringLiteral("connectAiCopy"));
    boxRow->addWidget(m_copyButton);
    body()->addWidget(box);

    body()->addWidget(new GuideLink(translate(QStringLiteral("connect_ai_guide")), [this] { openGuide(); }));

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    auto *close = new TextButton(translate(QStringLiteral("close")), [this] { closeDialog(); });
    close->setObjectName(QStringLiteral("connectAiClose"));
    footer->addWidget(close);
    body()->addLayout(footer);
    refresh();
}

void ConnectAiDialog::refresh()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    m_copyButton->setLabel(translate(m_copied ? QStringLiteral("connect_ai_copied") : QStringLiteral("connect_ai_copy")));
    m_copyButton->setColor(m_copied ? c.green : c.accent);
    m_copyButton->setIcon(glyphIcon(m_copied ? glyph::check : glyph::copy, Qt::white, 14));
}

void ConnectAiDialog::copy()
{
    m_copied = true;
    m_engaged = true;
    refresh();
    QGuiApplication::clipboard()->setText(serverAddress());
}

void ConnectAiDialog::openGuide()
{
    m_engaged = true;
    refresh();
    KitEnvironment::current().openUrl(guideAddress());
}

void ConnectAiDialog::closeDialog() { m_scope.close(m_engaged); }
