/*
 * Puts a wrapped, selectable label into a scroll area and reports a height that fits the text up
 * to a limit. The colours are taken from the theme when the box is built.
 */
#include "resources/widgets/tiles/description_box.h"

#include "resources/widgets/shared/thin_scroll_bars.h"
#include "system/theme/current_theme.h"

#include <QLabel>

namespace {

QLabel *plainLabel(const QString &text, int px, const QColor &color, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps any markup in the description from being interpreted; it is shown as
    // written.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

} // namespace

// ---- DescriptionBox ----

DescriptionBox::DescriptionBox(const QString &text, QWidget *parent) : QScrollArea(parent)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    setObjectName(QStringLiteral("descriptionBox"));
    setFrameShape(QFrame::NoFrame);
    // The label follows the viewport's width, so long text wraps and grows downwards instead of
    // sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_label = plainLabel(text, 11, c.textSecondary);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_label->setContentsMargins(10, 8, 10, 8);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The scroll area takes ownership of the label here.
    setWidget(m_label);
    // The selectors use the object name set above, so the two must match. HexArgb keeps the
    // colours' alpha.
    setStyleSheet(QStringLiteral("QScrollArea#descriptionBox { background: %1; border: 0.5px solid %2; border-radius: 8px; }"
                                 " QScrollArea#descriptionBox > QWidget > QWidget { background: transparent; }")
                      .arg(c.fieldBackground.name(QColor::HexArgb), c.border.name(QColor::HexArgb)));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    useThinScrollBars(this);
}

int DescriptionBox::heightForWidth(int width) const
{
    // The frame's width on each side, so a text that fits needs no scroll bar.
    const int frame = std::max(1, frameWidth());
    // The label is measured at the width left inside the frame. With a frame of 1 and width 400 it
    // gets 398: a label height of 40 gives 42, while 100 gives 102, cut to 80, and the rest
    // scrolls.
    return std::min(80, m_label->heightForWidth(std::max(1, width - 2 * frame)) + 2 * frame);
}
