/*
 * Paints a text cursor on a transparent child that covers the whole editor. The constructor turns
 * off the editor's own cursor and listens to its signals and events; these lead to restart(),
 * which shows the bar and starts the blink timer. Each timer tick flips m_on, and paintEvent()
 * asks barRect() whether and where to draw. The position is read from the editor at each paint and
 * not stored, so a repaint is enough after a move or a scroll.
 */
#include "resources/widgets/shared/text_cursor.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTimerEvent>

namespace {

// The style of a line editor under the kit's cursor: no cursor of its own, and a hidden text
// shown as bullets that appear at once.
class CursorlessStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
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

// Asks the application's style, since a line editor's own style answers 0 here; at least 1 keeps
// the bar visible.
int cursorWidth()
{
    return std::max(1, QApplication::style()->pixelMetric(QStyle::PM_TextCursorWidth));
}

} // namespace

TextCursor::TextCursor(QWidget *editor, int height) : QWidget(editor), m_editor(editor), m_height(height)
{
    setObjectName(QStringLiteral("textCursor"));
    // The cursor lies over the whole editor, so clicks have to pass through it to the text.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(editor->rect());
    auto *style = new CursorlessStyle();
    // QWidget::setStyle() does not take ownership, so the style is tied to the life of this
    // cursor.
    style->setParent(this);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setStyle(style);
        connect(line, &QLineEdit::cursorPositionChanged, this, &TextCursor::restart);
        connect(line, &QLineEdit::textChanged, this, &TextCursor::restart);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor)) {
        plain->setCursorWidth(0);
        connect(plain, &QPlainTextEdit::cursorPositionChanged, this, &TextCursor::restart);
        // Scrolling moves the line on screen without changing the cursor position, so it needs a
        // repaint of its own.
        connect(plain->verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
        connect(plain->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
    editor->installEventFilter(this);
    raise();
    show();
    // An editor that already has the focus sends no FocusIn, so the blinking is started here.
    if (editor->hasFocus())
        restart();
}

TextCursor::~TextCursor()
{
    // An editor handed back to its owner gets its own cursor again.
    if (!m_editor)
        return;
    // Reached only when this cursor goes before its editor; when the editor is being destroyed,
    // m_editor is already null. The line editor must drop the style here, before the style is
    // deleted as a child of this object.
    m_editor->removeEventFilter(this);
    if (auto *line = qobject_cast<QLineEdit *>(m_editor.data()))
        line->setStyle(nullptr);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_editor.data()))
        plain->setCursorWidth(cursorWidth());
}

void TextCursor::setColor(const QColor &color)
{
    m_color = color;
    update();
}

// Gives the bar in the editor's coordinates whether or not it is showing, or an empty rectangle
// when the editor reports no cursor height.
QRect TextCursor::barIn(const QWidget *editor) const
{
    QRect at;
    int x = 0;
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(editor)) {
        // cursorRect() is relative to the viewport, which may sit inset within the editor.
        at = plain->cursorRect().translated(plain->viewport()->pos());
        x = at.left();
    } else {
        at = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        x = at.center().x();
    }
    // The editor's own cursor is zero wide: only its height tells where it stands.
    if (at.height() <= 0)
        return QRect();
    // Centres the bar on the line, the 1 making up for QRect::center() rounding down. A line from
    // y 10 with height 20 has its centre at 19, so a bar of 16 starts at 20 - 8 = 12 and leaves 2
    // pixels free above and below.
    const int top = at.center().y() + 1 - m_height / 2;
    return QRect(x, top, cursorWidth(), m_height);
}

QRect TextCursor::barRect() const
{
    // Both editor types have a readOnly property, so reading it by name saves a cast to each.
    const bool editable = m_editor && m_editor->hasFocus() && m_editor->isEnabled()
        && !m_editor->property("readOnly").toBool();
    return editable && m_on ? barIn(m_editor) : QRect();
}

void TextCursor::restart()
{
    m_on = true;
    // The old timer is dropped so that the bar stays solid for a full half period after each key.
    // A flash time of 1000 ms flips it every 500 ms; a time of zero or less starts no timer and
    // leaves it steadily on.
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
    const int flash = QApplication::cursorFlashTime();
    if (m_editor && m_editor->hasFocus() && flash > 0)
        m_timer = startTimer(flash / 2);
    update();
}

void TextCursor::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    m_on = !m_on;
    update();
}

bool TextCursor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(m_editor->rect());
            break;
        // The events are only observed: the editor still receives them and acts on them.
        case QEvent::FocusIn:
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
            restart();
            break;
        case QEvent::FocusOut:
            if (m_timer)
                killTimer(m_timer);
            m_timer = 0;
            m_on = false;
            update();
            break;
        // A child added later would be stacked above the bar and could cover it.
        case QEvent::ChildAdded:
            raise();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TextCursor::paintEvent(QPaintEvent *)
{
    // This widget has the editor's size and sits at its origin, so the editor's coordinates serve
    // for painting unchanged.
    const QRect bar = barRect();
    if (bar.isEmpty())
        return;
    QPainter p(this);
    p.fillRect(bar, m_color);
}
