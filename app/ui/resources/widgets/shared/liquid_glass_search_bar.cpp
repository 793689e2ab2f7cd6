/*
 * Draws a capsule with a magnifier or a spinner at its leading edge and lays a transparent line
 * edit over the rest. The editor comes from the caller or is created here, and is a child of the
 * bar while the bar lives. Text changes are passed straight to the callback, theme changes run
 * applyColors, and size or direction changes run place. The painted icon and the spinner share one
 * spot, and the loading flag decides which of them shows.
 */
#include "resources/widgets/shared/liquid_glass_search_bar.h"

#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/spinner.h"
#include "resources/widgets/shared/text_cursor.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr int kHeight = 30;
constexpr int kWidth = 180;
constexpr int kGlyph = 14;
constexpr int kPadding = 10;
constexpr int kGap = 6;
} // namespace

LiquidGlassSearchBar::LiquidGlassSearchBar(Config config, QWidget *parent) : QWidget(parent), m_config(std::move(config))
{
    if (m_config.expand) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(kHeight);
    } else {
        setFixedSize(kWidth, kHeight);
    }
    if (m_config.controller) {
        m_editor = m_config.controller;
        // Being a child, the editor would be deleted with the bar; the destructor detaches it
        // first when it belongs to the caller.
        m_editor->setParent(this);
    } else {
        m_editor = new QLineEdit(this);
        m_ownsEditor = true;
    }
    m_editor->setFrame(false);
    // The bar offers no clear button, also when the caller's editor had one.
    m_editor->setClearButtonEnabled(false);
    // The capsule shows through: the editor paints no box of its own in any style.
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_editor->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_editor->setPlaceholderText(m_config.hintText.isEmpty() ? translate(QStringLiteral("search")) : m_config.hintText);
    QFont f = m_editor->font();
    f.setPixelSize(13);
    m_editor->setFont(f);
    // setParent hides a widget, so an editor handed in by the caller has to be shown again.
    m_editor->show();
    setFocusProxy(m_editor);
    // This fires for text set by the program as well as for typing. With the bar as context the
    // connection ends with it, so a caller's editor that lives longer no longer reports here.
    connect(m_editor, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_config.onChanged)
            m_config.onChanged(text);
    });
    // The cursor: 14 high in the secondary text colour, in place of the editor's own.
    m_cursor = new TextCursor(m_editor, 14);
    focus_ring::enable(this, {.radius = -1, .anyFocus = true});
    m_spinner = new Spinner(kGlyph, 1.5, this);
    m_spinner->setVisible(m_config.isLoading);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &LiquidGlassSearchBar::applyColors);
    // Both calls use the spinner without a null check, so they have to come after it is created.
    applyColors();
    place();
}

TextCursor *LiquidGlassSearchBar::textCursor() const { return m_cursor; }

LiquidGlassSearchBar::~LiquidGlassSearchBar()
{
    delete m_cursor;
    // The pointer is null if the caller has already deleted its editor, and then there is nothing
    // to hand back.
    if (!m_ownsEditor && m_editor)
        m_editor->setParent(nullptr);
}

void LiquidGlassSearchBar::setLoading(bool loading)
{
    m_config.isLoading = loading;
    m_spinner->setVisible(loading);
    // The magnifier is painted by the bar itself, so it appears or vanishes only with a repaint.
    update();
}

QSize LiquidGlassSearchBar::sizeHint() const { return QSize(kWidth, kHeight); }

void LiquidGlassSearchBar::applyColors()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    if (m_editor) {
        QPalette pal = m_editor->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, c.textPrimary);
        pal.setColor(QPalette::PlaceholderText, c.textTertiary);
        pal.setColor(QPalette::Highlight, c.accent);
        pal.setColor(QPalette::HighlightedText, Qt::white);
        m_editor->setPalette(pal);
    }
    if (m_cursor)
        m_cursor->setColor(c.textSecondary);
    m_spinner->setColor(c.accent);
    update();
}

// At width 180, left to right, the glyph starts at 10 and the editor at 10 + 14 + 6 = 30, with a
// width of 180 - 20 - 14 - 6 = 140. Right to left, the glyph starts at 156 and the editor at 10.
// Below a width of 40 the editor's width is held at 0 instead of going negative.
void LiquidGlassSearchBar::place()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int glyphX = rtl ? width() - kPadding - kGlyph : kPadding;
    m_spinner->move(glyphX, (height() - kGlyph) / 2);
    const int editorLeft = rtl ? kPadding : kPadding + kGlyph + kGap;
    const int editorWidth = std::max(0, width() - 2 * kPadding - kGlyph - kGap);
    if (m_editor)
        m_editor->setGeometry(editorLeft, 1, editorWidth, height() - 2);
}

void LiquidGlassSearchBar::resizeEvent(QResizeEvent *event)
{
    place();
    QWidget::resizeEvent(event);
}

void LiquidGlassSearchBar::changeEvent(QEvent *event)
{
    // A change of direction swaps the two sides without a resize, so the children have to be
    // placed again here.
    if (event->type() == QEvent::LayoutDirectionChange)
        place();
    QWidget::changeEvent(event);
}

void LiquidGlassSearchBar::paintEvent(QPaintEvent *)
{
    const bool dark = CurrentTheme::instance().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(dark ? QColor(255, 255, 255, 25) : QColor(0, 0, 0, 15), 0.5));
    p.setBrush(dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10));
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (!m_config.isLoading) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The same formula as in place(), so the icon and the spinner swap without a jump; change
        // both together.
        const qreal x = rtl ? width() - kPadding - kGlyph : kPadding;
        paintKitIcon(p, KitIcon::search, QRectF(x, (height() - kGlyph) / 2.0, kGlyph, kGlyph),
                     CurrentTheme::instance().colors().textTertiary);
    }
}
