#include "resources/widgets/shared/liquid_glass_text_field.h"

#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>

namespace {

constexpr int kMinHeight = 30;
constexpr int kPadding = 10;
constexpr int kEye = 16;

// Hidden text shows every character as a bullet.
class BulletStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The eye icon: open while the text shows, slashed while it is hidden.
class EyeToggle : public QWidget {
public:
    EyeToggle(QWidget *parent, std::function<bool()> hidden, std::function<void()> onClick)
        : QWidget(parent), m_hidden(std::move(hidden)), m_onClick(std::move(onClick))
    {
        setFixedSize(kEye, kEye);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = CurrentTheme::instance().colors().textMuted;
        p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QRectF r = QRectF(rect()).adjusted(1.5, 4, -1.5, -4);
        QPainterPath eye;
        eye.moveTo(r.left(), r.center().y());
        eye.quadTo(r.center().x(), r.top() - 3, r.right(), r.center().y());
        eye.quadTo(r.center().x(), r.bottom() + 3, r.left(), r.center().y());
        p.drawPath(eye);
        p.setBrush(color);
        p.drawEllipse(r.center(), 2.0, 2.0);
        if (m_hidden())
            p.drawLine(QPointF(2.5, 2.5), QPointF(width() - 2.5, height() - 2.5));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<bool()> m_hidden;
    std::function<void()> m_onClick;
};

} // namespace

LiquidGlassTextField::LiquidGlassTextField(Config config, QWidget *parent)
    : QWidget(parent), m_config(std::move(config))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_config.controller) {
        m_editor = m_config.controller;
        m_editor->setParent(this);
    } else {
        m_editor = new QLineEdit(this);
        m_editor->setText(m_config.initialText);
        m_ownsEditor = true;
    }
    m_editor->setFrame(false);
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_editor->setPlaceholderText(m_config.hintText);
    QFont f = m_editor->font();
    f.setPixelSize(13);
    m_editor->setFont(f);
    setFocusProxy(m_editor);
    m_editor->show();

    connect(m_editor, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_config.onChanged)
            m_config.onChanged(text);
    });
    connect(m_editor, &QLineEdit::returnPressed, this, [this] {
        if (m_config.onSubmitted)
            m_config.onSubmitted(m_editor->text());
    });

    if (m_config.obscureText) {
        m_style = new BulletStyle();
        m_style->setParent(this);
        m_editor->setStyle(m_style);
        m_editor->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        m_eye = new EyeToggle(this, [this] { return m_obscured; }, [this] { setObscured(!m_obscured); });
        setObscured(true);
    }
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &LiquidGlassTextField::applyColors);
    applyColors();
    placeChildren();
}

LiquidGlassTextField::~LiquidGlassTextField()
{
    // A caller's editor is the caller's: hand it back instead of deleting it with us.
    if (!m_ownsEditor && m_editor) {
        m_editor->setStyle(nullptr);
        m_editor->setParent(nullptr);
    }
}

void LiquidGlassTextField::setObscured(bool obscured)
{
    m_obscured = obscured;
    if (m_editor)
        m_editor->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    if (m_eye) {
        m_eye->setAccessibleName(translate(obscured ? QStringLiteral("show_password") : QStringLiteral("hide_password")));
        m_eye->update();
    }
}

void LiquidGlassTextField::applyColors()
{
    // A caller's editor may already be gone (its owner deleted it).
    if (!m_editor) {
        update();
        return;
    }
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPalette pal = m_editor->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, c.textPrimary);
    pal.setColor(QPalette::PlaceholderText, c.textMuted);
    pal.setColor(QPalette::Highlight, c.accent);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    m_editor->setPalette(pal);
    update();
}

void LiquidGlassTextField::setHintText(const QString &hint)
{
    m_config.hintText = hint;
    if (m_editor) {
        m_editor->setPlaceholderText(hint);
    }
}

QSize LiquidGlassTextField::sizeHint() const { return QSize(200, kMinHeight); }
QSize LiquidGlassTextField::minimumSizeHint() const { return QSize(60, kMinHeight); }

void LiquidGlassTextField::placeChildren()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int eyeRoom = m_eye ? kEye + 8 : 0;
    // The editor stays inside the box's hairline border.
    QRect editorRect = rect().adjusted(kPadding, 1, -kPadding, -1);
    if (rtl)
        editorRect.setLeft(editorRect.left() + eyeRoom);
    else
        editorRect.setRight(editorRect.right() - eyeRoom);
    if (m_editor)
        m_editor->setGeometry(editorRect);
    if (m_eye) {
        const int x = rtl ? kPadding : width() - kPadding - kEye;
        m_eye->move(x, (height() - kEye) / 2);
    }
}

void LiquidGlassTextField::resizeEvent(QResizeEvent *event)
{
    placeChildren();
    QWidget::resizeEvent(event);
}

void LiquidGlassTextField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        placeChildren();
    QWidget::changeEvent(event);
}

void LiquidGlassTextField::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.border, 0.5));
    p.setBrush(c.fieldBackground);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
}
