/*
 * Puts a one-line or multi-line editor in a rounded box, with an optional counter below it and an
 * eye button for hidden text. The constructor chooses the editor once, and the other methods
 * branch on which pointer is set. With a length limit, the filtered user events pass through
 * guardUserEdit, which lets the editor handle them and then keeps or undoes the result, while
 * m_inUserEdit holds back the change report. m_lastText is the last accepted text and the baseline
 * for that check. boxHeight feeds the size hint, the painting and the placing of children.
 */
#include "resources/widgets/shared/liquid_glass_text_field.h"

#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/text_cursor.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinHeight = 30;
constexpr int kMinMultiHeight = 50;
constexpr int kMultiPadding = 7;
// This strip lies below the box and is added to the height only when there is a length limit.
constexpr int kCounterHeight = 16;
constexpr int kPadding = 10;
constexpr int kEye = 16;

// The eye icon: open while the text shows, slashed while it is hidden.
class EyeToggle : public QWidget {
public:
    // The toggle keeps no state of its own: it asks hidden() while painting, so whoever changes
    // the state must also call update(), as setObscured does.
    EyeToggle(QWidget *parent, std::function<bool()> hidden, std::function<void()> onClick)
        : QWidget(parent), m_hidden(std::move(hidden)), m_onClick(std::move(onClick))
    {
        setFixedSize(kEye, kEye);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        focus_ring::enable(this, {.radius = 4});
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
        // A quadratic curve rises halfway to its control point: the corners are at y = 8 and the
        // control point at 1, so the upper lid peaks at 4.5 and the lower one reaches 11.5.
        eye.quadTo(r.center().x(), r.top() - 3, r.right(), r.center().y());
        eye.quadTo(r.center().x(), r.bottom() + 3, r.left(), r.center().y());
        p.drawPath(eye);
        // The brush is set after the outline is drawn, so only the pupil is filled.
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
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_onClick();
            return;
        }
        QWidget::keyPressEvent(event);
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
    // An obscured field is always one line.
    const bool multiLine = m_config.maxLines > 1 && !m_config.obscureText;
    QFont f = font();
    f.setPixelSize(13);
    // The choice is made once; later changes to the text or the hint do not switch editors.
    if (multiLine) {
        if (m_config.multiLineController) {
            m_multi = m_config.multiLineController;
            m_multi->setParent(this);
        } else {
            m_multi = new QPlainTextEdit(this);
            // The starting text is set before textChanged is connected, so it is not reported to
            // the caller as a change.
            m_multi->setPlainText(m_config.initialText);
            m_ownsEditor = true;
        }
        m_multi->setFrameShape(QFrame::NoFrame);
        m_multi->setPlaceholderText(m_config.hintText);
        m_multi->setFont(f);
        // Tab moves on to the next widget instead of inserting a tab character.
        m_multi->setTabChangesFocus(true);
        m_multi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // boxHeight adds its own padding around the lines, so a document margin would make its sum
        // too small.
        m_multi->document()->setDocumentMargin(0);
        m_multi->viewport()->setAutoFillBackground(false);
        setFocusProxy(m_multi);
        m_multi->show();
        connect(m_multi, &QPlainTextEdit::textChanged, this, &LiquidGlassTextField::onTextChanged);
        // When a line is added or removed the size hint changes; this makes the surrounding layout
        // ask for it again, which is how the field grows.
        connect(m_multi->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { updateGeometry(); });
    } else {
        if (m_config.controller) {
            m_editor = m_config.controller;
            m_editor->setParent(this);
        } else {
            m_editor = new QLineEdit(this);
            m_editor->setText(m_config.initialText);
            m_editor->setCursorPosition(0); // a long starting text shows its beginning
            m_ownsEditor = true;
        }
        m_editor->setFrame(false);
        m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_editor->setPlaceholderText(m_config.hintText);
        m_editor->setFont(f);
        setFocusProxy(m_editor);
        // setParent hides a widget, so a caller's editor has to be shown again.
        m_editor->show();
        connect(m_editor, &QLineEdit::textChanged, this, &LiquidGlassTextField::onTextChanged);
        connect(m_editor, &QLineEdit::returnPressed, this, [this] {
            if (m_config.onSubmitted)
                m_config.onSubmitted(m_editor->text());
        });
    }
    // Read from the editor and not from the config, because a caller's editor may arrive with text
    // in it. It must be set before the first guarded edit, which compares against it.
    m_lastText = text();
    if (m_config.maxLength > 0) {
        // User edits are checked around the events that carry them; text set by the program is not.
        QWidget *editor = editorWidget();
        editor->installEventFilter(this);
        // In a multi-line editor the mouse and drop events arrive at the viewport while the keys
        // arrive at the editor, so both are watched.
        if (m_multi)
            m_multi->viewport()->installEventFilter(this);
    }

    // The cursor: 14 high in the secondary text colour, in place of the editor's own.
    m_cursor = new TextCursor(editorWidget(), 14);
    if (m_config.obscureText) {
        // m_editor is set here, since an obscured field never takes the multi-line branch.
        m_editor->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        m_eye = new EyeToggle(this, [this] { return m_obscured; }, [this] { setObscured(!m_obscured); });
        // Called after the eye is created so that the eye gets its accessible name too.
        setObscured(true);
    }
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &LiquidGlassTextField::applyColors);
    applyColors();
    alignEditor();
    placeChildren();
    // The box is passed as a function because its height follows the text; it leaves out the
    // counter strip.
    focus_ring::enable(this, {.box = [this] { return QRectF(boxRect()); }, .radius = 8, .anyFocus = true});
}

TextCursor *LiquidGlassTextField::textCursor() const { return m_cursor; }

LiquidGlassTextField::~LiquidGlassTextField()
{
    // A caller's editor is the caller's: hand it back, with its own cursor and look, instead of
    // deleting it with us.
    delete m_cursor;
    if (!m_ownsEditor && m_editor) {
        m_editor->removeEventFilter(this);
        m_editor->setParent(nullptr);
    }
    if (!m_ownsEditor && m_multi) {
        m_multi->removeEventFilter(this);
        m_multi->viewport()->removeEventFilter(this);
        m_multi->setParent(nullptr);
    }
}

// Counts what a reader sees as characters, not UTF-16 units: an "e" followed by a combining accent
// is two units but counts as one. Empty text gives 0.
int LiquidGlassTextField::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString LiquidGlassTextField::text() const
{
    if (m_multi)
        return m_multi->toPlainText();
    return m_editor ? m_editor->text() : QString();
}

// The result can be null once a caller's editor has been deleted, so code that may run later has
// to check it.
QWidget *LiquidGlassTextField::editorWidget() const
{
    if (m_multi)
        return m_multi;
    return m_editor;
}

// With "abc" and a limit of 20 this gives "3/20"; without a limit it is empty.
QString LiquidGlassTextField::counterText() const
{
    if (m_config.maxLength <= 0)
        return QString();
    return QStringLiteral("%1/%2").arg(characterCount(text())).arg(m_config.maxLength);
}

// The editor's textChanged leads to onTextChanged, so the caller hears of this change as well. The
// length limit is not applied.
void LiquidGlassTextField::setEditorText(const QString &value)
{
    if (m_multi)
        m_multi->setPlainText(value);
    else if (m_editor)
        m_editor->setText(value);
}

void LiquidGlassTextField::setInitialText(const QString &value)
{
    // Passing the same starting text again leaves what the user has typed since. For a caller's
    // editor a new value is only remembered, and its text is not touched.
    if (value == m_config.initialText)
        return;
    m_config.initialText = value;
    if (!m_ownsEditor)
        return;
    if (text() != value)
        setEditorText(value);
}

void LiquidGlassTextField::onTextChanged()
{
    if (m_inUserEdit)
        return; // reported once the edit is known to stay
    // Updated before the callback runs, so that the next guarded edit starts from the text
    // reported here.
    m_lastText = text();
    update();
    if (m_config.onChanged)
        m_config.onChanged(m_lastText);
}

bool LiquidGlassTextField::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::ContextMenu:
    case QEvent::MouseButtonRelease: // the middle button pastes the selection
        if (!m_inUserEdit) {
            guardUserEdit(watched, event);
            // guardUserEdit has already delivered the event, so it is stopped here; passing it on
            // would make the editor handle it twice. During that delivery the event comes through
            // this filter again, and m_inUserEdit lets it go by.
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LiquidGlassTextField::guardUserEdit(QObject *watched, QEvent *event)
{
    const QString before = m_lastText;
    // Handling the event can run caller code, such as onSubmitted on Return, and that code may
    // delete this field. After the delivery no member may be touched until the pointer has been
    // checked.
    QPointer<LiquidGlassTextField> self(this);
    m_inUserEdit = true;
    // Delivered again through the remaining filters (the scroll area's viewport filter among them).
    QCoreApplication::sendEvent(watched, event);
    if (!self)
        return;
    m_inUserEdit = false;
    const QString after = text();
    // Events that leave the text alone, such as arrow keys, end here without a report.
    if (after == before)
        return;
    const int count = characterCount(after);
    // An edit is refused only if it is over the limit and also adds characters. With a limit of 5
    // and 8 characters set by the program, deleting one (7) is kept, while typing one (9) is
    // undone.
    if (count > m_config.maxLength && count > characterCount(before)) {
        // The edit would go past the limit: put the text and the cursor back as they were.
        QWidget *editor = editorWidget();
        // With signals blocked, putting the old text back is not reported; the caller never learns
        // of the refused edit, and m_lastText is still right.
        const QSignalBlocker blocker(editor);
        if (m_multi) {
            QTextCursor cursor = m_multi->textCursor();
            const int position = std::min(cursor.position(), int(before.size()));
            m_multi->setPlainText(before);
            cursor = m_multi->textCursor();
            cursor.setPosition(std::max(0, position - (int(after.size()) - int(before.size()))));
            m_multi->setTextCursor(cursor);
        } else {
            // Read before setText, which moves the cursor to the end. With "abcde" and an "x"
            // typed after the "b", the cursor is at 3 and the text grew by 1, so it returns to 2.
            // If a selection was replaced, the cursor lands where that selection ended.
            const int position = m_editor->cursorPosition() - (int(after.size()) - int(before.size()));
            m_editor->setText(before);
            m_editor->setCursorPosition(std::max(0, position));
        }
        update();
        return;
    }
    // The report held back during the edit is made now; m_inUserEdit has to be false by this point
    // or onTextChanged would return at once.
    onTextChanged();
}

void LiquidGlassTextField::setObscured(bool obscured)
{
    m_obscured = obscured;
    if (m_editor)
        m_editor->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    if (m_eye) {
        // The name tells what a press will do, not the present state: while the text is hidden it
        // offers to show it.
        m_eye->setAccessibleName(translate(obscured ? QStringLiteral("show_password") : QStringLiteral("hide_password")));
        m_eye->update();
    }
}

void LiquidGlassTextField::applyColors()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    // A caller's editor may already be gone (its owner deleted it).
    QWidget *editor = editorWidget();
    if (editor) {
        QPalette pal = editor->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, c.textPrimary);
        pal.setColor(QPalette::PlaceholderText, c.textMuted);
        pal.setColor(QPalette::Highlight, c.accent);
        pal.setColor(QPalette::HighlightedText, Qt::white);
        editor->setPalette(pal);
        if (m_multi)
            m_multi->viewport()->setPalette(pal);
    }
    if (m_cursor)
        m_cursor->setColor(c.textSecondary);
    update();
}

void LiquidGlassTextField::setHintText(const QString &hint)
{
    m_config.hintText = hint;
    if (m_editor)
        m_editor->setPlaceholderText(hint);
    if (m_multi)
        m_multi->setPlaceholderText(hint);
}

int LiquidGlassTextField::boxHeight() const
{
    if (!m_multi)
        return kMinHeight;
    // Grows with the text from minLines up to maxLines lines, never below 50.
    const int line = QFontMetrics(m_multi->font()).lineSpacing();
    const int lines = std::clamp(int(std::ceil(m_multi->document()->documentLayout()->documentSize().height())),
                                 std::clamp(m_config.minLines, 1, m_config.maxLines), m_config.maxLines);
    // With a line spacing of 16, three lines give 48 + 14 + 2 = 64, while a single line gives 32
    // and is raised to 50.
    return std::max(kMinMultiHeight, lines * line + 2 * kMultiPadding + 2);
}

QRect LiquidGlassTextField::boxRect() const { return QRect(0, 0, width(), boxHeight()); }

QSize LiquidGlassTextField::sizeHint() const
{
    // A one-line field with a limit asks for 30 + 16 = 46.
    return QSize(200, boxHeight() + (m_config.maxLength > 0 ? kCounterHeight : 0));
}
QSize LiquidGlassTextField::minimumSizeHint() const { return QSize(60, sizeHint().height()); }

void LiquidGlassTextField::alignEditor()
{
    if (!m_editor)
        return;
    // An empty line edit takes its direction from the input method, not from the layout, so in a
    // right-to-left layout its cursor would wait on the left edge. The text stands at the layout's
    // leading edge instead. An alignment a caller chose is kept.
    const Qt::Alignment rightEdge = Qt::AlignRight | Qt::AlignAbsolute;
    // Only the two values this method itself sets are replaced, so it can run again after each
    // change of direction. AlignAbsolute stops Qt from mirroring the right edge back to the left
    // in a right-to-left layout.
    const Qt::Alignment horizontal = m_editor->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute);
    if (horizontal != Qt::AlignLeading && horizontal != rightEdge)
        return;
    const Qt::Alignment vertical = m_editor->alignment() & Qt::AlignVertical_Mask;
    m_editor->setAlignment(vertical | (layoutDirection() == Qt::RightToLeft ? rightEdge : Qt::AlignLeading));
}

void LiquidGlassTextField::placeChildren()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int eyeRoom = m_eye ? kEye + 8 : 0;
    const QRect box = boxRect();
    if (m_multi) {
        // Lines start at the leading edge of the layout, as in the one-line editor: the plain-text
        // layout would otherwise keep them at the left in a right-to-left layout. Each line keeps
        // its own direction, so a Latin line's closing period stays at its end.
        QTextOption option = m_multi->document()->defaultTextOption();
        const Qt::Alignment leading = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        // Setting the option lays the whole document out again, and this method runs on every
        // resize, so it is skipped when nothing differs.
        if (option.textDirection() != Qt::LayoutDirectionAuto || option.alignment() != leading) {
            option.setTextDirection(Qt::LayoutDirectionAuto);
            option.setAlignment(leading);
            m_multi->document()->setDefaultTextOption(option);
        }
        m_multi->setGeometry(box.adjusted(kPadding, kMultiPadding, -kPadding / 2, -kMultiPadding + 1));
        return;
    }
    // The editor stays inside the box's hairline border.
    QRect editorRect = box.adjusted(kPadding, 1, -kPadding, -1);
    // At width 200 with an eye, left to right, the editor covers x 10 to 165 and the eye 174 to
    // 189, which leaves 8 between them. Right to left, the eye covers 10 to 25 and the editor
    // starts at 34.
    if (rtl)
        editorRect.setLeft(editorRect.left() + eyeRoom);
    else
        editorRect.setRight(editorRect.right() - eyeRoom);
    if (m_editor)
        m_editor->setGeometry(editorRect);
    if (m_eye) {
        const int x = rtl ? kPadding : width() - kPadding - kEye;
        m_eye->move(x, (box.height() - kEye) / 2);
    }
}

void LiquidGlassTextField::resizeEvent(QResizeEvent *event)
{
    placeChildren();
    QWidget::resizeEvent(event);
}

void LiquidGlassTextField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange) {
        // The alignment and the eye's side both depend on the direction, and no resize follows to
        // update them.
        alignEditor();
        placeChildren();
    }
    QWidget::changeEvent(event);
}

void LiquidGlassTextField::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.border, 0.5));
    p.setBrush(c.fieldBackground);
    // The rectangle is drawn in by half the 0.5 pen so the hairline is not cut off at the widget's
    // edge.
    p.drawRoundedRect(QRectF(boxRect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    if (m_config.maxLength > 0) {
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        p.setPen(c.textMuted);
        // QRect::bottom() is the last row inside the box, so one more is the first row below it: y
        // = 30 for a one-line field.
        const QRect counter(4, boxRect().bottom() + 1, width() - 8, kCounterHeight);
        // AlignTrailing follows the layout direction, which puts the counter at the right, or at
        // the left in a right-to-left layout.
        p.drawText(counter, int(Qt::AlignVCenter) | int(Qt::AlignTrailing), counterText());
    }
}
