/*
 * Builds and paints a checklist card out of small widgets of its own: a progress strip, numbered
 * markers, two kinds of step button and a hide control. The constructor lays out the header and
 * one row per step; after that the rows are kept, and sync() rewrites their look from m_checklist
 * and the current theme. Both setChecklist() and a theme change lead to sync(). Taps go the other
 * way, out through m_onAction and m_onDismiss, and do not alter the card themselves: new progress
 * has to come back in through setChecklist().
 */
#include "routes/home/onboarding_checklist_card.h"

#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/kit_icon_view.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The key is also a stem: the constructor appends _desc and _action to it, so the ai step needs
// onboarding_step_ai_desc and onboarding_step_ai_action as well. The return after the switch
// serves a value outside the listed cases.
const char *stepKey(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::app:
        return "onboarding_step_app";
    case OnboardingStep::keywords:
        return "onboarding_step_keywords";
    case OnboardingStep::ranks:
        return "onboarding_step_ranks";
    case OnboardingStep::ai:
        return "onboarding_step_ai";
    case OnboardingStep::reports:
        return "onboarding_step_reports";
    }
    return "onboarding_step_app";
}

// The Ignored width policy keeps a long translation from widening the card, because the layout
// gives the line whatever width is left instead of asking for the text's own.
EllipsisText *textLine(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    auto *text = new EllipsisText(QString());
    QFont font = text->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    text->setFont(font);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return text;
}

// PlainText stops Qt from detecting rich text, so a translation that holds markup characters is
// shown as written.
QLabel *plainLabel(const QString &text, int pixelSize, QFont::Weight weight)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

// The HexArgb form keeps the alpha, which the default name() drops: white at alpha 128 becomes
// #80ffffff.
void setTextColor(QLabel *label, const QColor &color)
{
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

// The value is a fraction from 0 to 1 and is not clamped here; sync() passes the done steps
// divided by five.
class ProgressStrip : public QWidget {
public:
    explicit ProgressStrip(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(96, 5); }
    void setValue(double value)
    {
        m_value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.border);
        p.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
        QRectF fill(rect());
        // With two of five steps done the fill is 96 * 0.4 = 38.4 pixels wide. In a right-to-left
        // layout it is moved to span 57.6 to 96, so it grows from the right edge.
        fill.setWidth(width() * m_value);
        if (layoutDirection() == Qt::RightToLeft) fill.moveRight(width());
        p.setBrush(c.accent);
        if (m_value > 0) p.drawRoundedRect(fill, 2.5, 2.5);
    }

private:
    double m_value = 0;
};

// A step's number in a circle; a green check once done. A change of look blends over 200 ms.
class StepMarker : public QWidget {
public:
    enum class Look { other, next, done };

    StepMarker(int number, QWidget *parent = nullptr) : QWidget(parent), m_number(number)
    {
        setFixedSize(24, 24);
        m_blend.setStartValue(0.0);
        m_blend.setEndValue(1.0);
        m_blend.setDuration(200);
        connect(&m_blend, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_t = v.toDouble();
            update();
        });
    }

    // The first call shows its look without a blend, as there is no earlier one to fade from. A
    // later change, say from next to done, keeps next in m_from, puts done in m_to and runs m_t
    // from 0 to 1; a marker that is not visible goes straight to 1. Repeating the current look
    // returns at once, so a sync() caused by a theme change does not restart a running blend.
    void setLook(Look look)
    {
        if (look == m_to && m_started) return;
        m_from = m_started ? m_to : look;
        m_to = look;
        m_t = m_started ? 0.0 : 1.0;
        m_started = true;
        if (m_from != m_to && isVisible()) {
            m_blend.stop();
            m_blend.start();
        } else {
            m_t = 1.0;
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // During a blend both looks are drawn with opposite opacities: at m_t = 0.25 the old one
        // has 0.75 and the new one, on top, 0.25.
        if (m_t < 1.0 && m_from != m_to) {
            p.setOpacity(1.0 - m_t);
            paintLook(p, m_from);
        }
        p.setOpacity(m_t < 1.0 && m_from != m_to ? m_t : 1.0);
        paintLook(p, m_to);
    }

private:
    void paintLook(QPainter &p, Look look)
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        // The half-pixel inset keeps the one-pixel outline inside the widget and on pixel centres.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (look == Look::done) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.green);
            p.drawEllipse(box);
            paintKitIcon(p, KitIcon::check, QRectF(5, 5, 14, 14), Qt::white);
            return;
        }
        const bool next = look == Look::next;
        const QColor base = next ? c.accent : c.textTertiary;
        QColor fill = base;
        fill.setAlphaF(next ? 0.14 : 0.08);
        QColor outline = base;
        outline.setAlphaF(0.6);
        p.setPen(QPen(outline, 1));
        p.setBrush(fill);
        p.drawEllipse(box);
        QFont font = this->font();
        font.setPixelSize(11);
        font.setBold(next);
        p.setFont(font);
        p.setPen(base);
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

    int m_number;
    Look m_from = Look::other;
    Look m_to = Look::other;
    bool m_started = false;
    double m_t = 1.0;
    QVariantAnimation m_blend;
};

// An open step's button when it is not the next one: an accent outline whose fill comes in over
// 120 ms while the pointer is over it.
class OutlinedPill : public QWidget {
public:
    OutlinedPill(std::function<void()> onTap, QWidget *parent = nullptr) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        setObjectName(QStringLiteral("OnboardingOutlinedPill"));
        m_hover.setDuration(120);
        connect(&m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_fill = v.toDouble();
            update();
        });
    }
    void setLabel(const QString &label)
    {
        m_label = label;
        // The width follows the text up to a cap of 220. A text 80 wide gives 106, and
        // paintEvent() allows it 106 - 24 = 82, so it fits; a text 300 wide gives 220 and is
        // elided to 196.
        setFixedWidth(std::min(220, QFontMetrics(font()).horizontalAdvance(label) + 26));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor outline = c.accent;
        outline.setAlphaF(0.5);
        QColor fill = c.accent;
        fill.setAlphaF(0.10 * m_fill);
        p.setPen(QPen(outline, 1));
        p.setBrush(fill);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(c.accent);
        p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter,
                   QFontMetrics(font()).elidedText(m_label, Qt::ElideRight, width() - 24));
    }
    void enterEvent(QEnterEvent *) override { hover(true); }
    void leaveEvent(QEvent *) override { hover(false); }
    // Qt sends the release to the widget that took the press even when the pointer has moved away,
    // so the rect check lets a user back out by sliding off.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    // Starts from the fill shown now, not from a fixed end, so a pointer that leaves at 0.4 fades
    // from 0.4 to 0 without a jump. That shorter way still takes the full 120 ms.
    void hover(bool on)
    {
        m_hover.stop();
        m_hover.setStartValue(m_fill);
        m_hover.setEndValue(on ? 1.0 : 0.0);
        m_hover.start();
    }

    QString m_label;
    std::function<void()> m_onTap;
    double m_fill = 0;
    QVariantAnimation m_hover;
};

class HideButton : public QWidget {
public:
    HideButton(std::function<void()> onTap, QWidget *parent = nullptr) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("OnboardingHide"));
        // Reached with Tab too; Return, Enter or Space hides the card.
        setFocusPolicy(Qt::StrongFocus);
        focus_ring::enable(this, {.radius = 6});
        QFont f = font();
        f.setPixelSize(12);
        setFont(f);
        // The extra 28 is 18 before the text, which holds the cross, and 10 after it. paintEvent()
        // uses the same 18 and mirrors it for right-to-left layouts.
        setFixedSize(QFontMetrics(f).horizontalAdvance(translate(QStringLiteral("onboarding_hide"))) + 28, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        paintKitIcon(p, KitIcon::close, QRectF(rtl ? width() - 15 : 3, 7, 10, 10), c.textSecondary);
        p.setPen(c.textSecondary);
        p.drawText(rect().adjusted(rtl ? 0 : 18, 0, rtl ? -18 : 0, 0), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   translate(QStringLiteral("onboarding_hide")));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that slides off the button and is let go beside it hides nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
            m_onTap();
            return;
        }
        // The base class ignores keys it has no use for, which lets them travel on to the parent
        // widgets.
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// One step's widgets, held as plain pointers. The widgets belong to the card through Qt's parent
// chain, while the Row record itself is freed by the card's destructor. The done, next and open
// widgets share one place at the row's end, and sync() shows exactly one of them.
struct OnboardingChecklistCard::Row {
    OnboardingStep step;
    QWidget *widget;
    StepMarker *marker;
    EllipsisText *title;
    EllipsisText *description;
    QLabel *done;
    LiquidGlassPillButton *next;
    OutlinedPill *open;
};

OnboardingChecklistCard::OnboardingChecklistCard(std::function<void(OnboardingStep)> onAction, std::function<void()> onDismiss,
                                                 QWidget *parent)
    : QWidget(parent), m_onAction(std::move(onAction)), m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("OnboardingChecklistCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *flag = new KitIconView(KitIcon::flag, 16, &CustomThemes::accent);
    flag->setObjectName(QStringLiteral("OnboardingFlag"));
    header->addWidget(flag);
    m_title = textLine(14, QFont::DemiBold);
    m_title->setText(translate(QStringLiteral("onboarding_title")));
    // Replaces the Ignored policy from textLine(). With the stretch of 1 the title takes the spare
    // width and pushes the progress text, strip and hide control to the end of the header.
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->addWidget(m_title, 1);
    m_progress = plainLabel(QString(), 12, QFont::Normal);
    header->addWidget(m_progress);
    auto *strip = new ProgressStrip;
    m_bar = strip;
    header->addWidget(strip);
    header->addSpacing(8);
    header->addWidget(new HideButton([this] {
        if (m_onDismiss) m_onDismiss();
    }));
    column->addLayout(header);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(6);
    column->addLayout(rows);
    int number = 1;
    for (OnboardingStep step : OnboardingChecklist::steps()) {
        // The widgets start without a parent and get one once their layouts are attached to the
        // card. The three null members are filled further down, before the first sync() reads
        // them.
        auto *row = new Row{step, new QWidget, new StepMarker(number), textLine(13), textLine(11), nullptr, nullptr, nullptr};
        row->widget->setObjectName(QStringLiteral("OnboardingStep%1").arg(number));
        auto *line = new QHBoxLayout(row->widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(row->marker);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        const QString key = QString::fromLatin1(stepKey(step));
        row->title->setText(translate(key));
        row->description->setText(translate(key + QStringLiteral("_desc")));
        texts->addWidget(row->title);
        texts->addWidget(row->description);
        line->addLayout(texts, 1);
        // Both of the row's buttons get this same action, so a step does the same thing whether or
        // not it is the next one. The step is captured by value because the loop variable does not
        // outlive its iteration.
        auto action = [this, step] {
            if (m_onAction) m_onAction(step);
        };
        row->done = plainLabel(translate(QStringLiteral("onboarding_done")), 12, QFont::DemiBold);
        line->addWidget(row->done);
        // The button is made with an invalid colour; sync() gives it the theme's accent.
        row->next = new LiquidGlassPillButton(translate(key + QStringLiteral("_action")), action, QColor());
        row->next->setObjectName(QStringLiteral("OnboardingNextAction"));
        line->addWidget(row->next);
        row->open = new OutlinedPill(action);
        row->open->setLabel(translate(key + QStringLiteral("_action")));
        line->addWidget(row->open);
        rows->addWidget(row->widget);
        m_rows.append(row);
        ++number;
    }
    // The signal is connected and sync() called after the rows are built, since sync() walks
    // m_rows. This first call shows the default m_checklist, so the card is complete even before
    // setChecklist() is called.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &OnboardingChecklistCard::sync);
    sync();
}

OnboardingChecklistCard::~OnboardingChecklistCard()
{
    // Frees the Row records alone; the widgets they point to go afterwards, when the QWidget
    // destructor deletes its children.
    qDeleteAll(m_rows);
}

// Fills the placeholders of the translated pattern, so a language can order the numbers as it
// likes. The total is written out as 5, and sync() divides by the same 5, so a change in the
// number of steps has to reach both places as well as stepKey().
QString OnboardingChecklistCard::progressText() const
{
    return translate(QStringLiteral("onboarding_progress"))
        .replace(QStringLiteral("{done}"), QString::number(m_checklist.doneCount()))
        .replace(QStringLiteral("{total}"), QStringLiteral("5"));
}

void OnboardingChecklistCard::setChecklist(const OnboardingChecklist &checklist)
{
    // Equal done steps leave the card as it is, which makes repeated calls with the same progress
    // cheap.
    if (checklist.doneSteps() == m_checklist.doneSteps()) {
        return;
    }
    m_checklist = checklist;
    sync();
}

QWidget *OnboardingChecklistCard::actionOf(OnboardingStep step) const
{
    for (const Row *row : m_rows) {
        if (row->step != step) continue;
        for (QWidget *w : {static_cast<QWidget *>(row->done), static_cast<QWidget *>(row->next), static_cast<QWidget *>(row->open)}) {
            // isHidden() reads the widget's own flag as sync() set it. isVisible() would also be
            // false while the card or a window above it is not shown, and no button would be found
            // then.
            if (!w->isHidden()) return w;
        }
    }
    return nullptr;
}

// Brings the whole card in line with m_checklist and the theme, and can be run again at any time
// after construction. With three steps done the strip gets 3 / 5.0 = 0.6.
void OnboardingChecklistCard::sync()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    m_title->setTextColor(c.textPrimary);
    setTextColor(m_progress, c.textSecondary);
    m_progress->setText(progressText());
    static_cast<ProgressStrip *>(m_bar)->setValue(m_checklist.doneCount() / 5.0);
    const std::optional<OnboardingStep> next = m_checklist.nextStep();
    for (Row *row : m_rows) {
        const bool done = m_checklist.isDone(row->step);
        // An empty optional equals no step, so once nextStep() has nothing to offer no row is
        // styled as the next one.
        const bool isNext = next == row->step;
        row->marker->setLook(done ? StepMarker::Look::done : isNext ? StepMarker::Look::next : StepMarker::Look::other);
        QFont font = row->title->font();
        font.setWeight(isNext ? QFont::DemiBold : QFont::Normal);
        row->title->setFont(font);
        row->title->setTextColor(done ? c.textTertiary : c.textPrimary);
        row->description->setTextColor(c.textTertiary);
        setTextColor(row->done, c.green);
        row->next->setColor(c.accent);
        row->done->setVisible(done);
        row->next->setVisible(!done && isNext);
        row->open->setVisible(!done && !isNext);
    }
}

void OnboardingChecklistCard::paintEvent(QPaintEvent *event)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const bool dark = CurrentTheme::instance().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient tint(box.topLeft(), box.bottomRight());
    QColor a = c.accent;
    a.setAlphaF(dark ? 0.12 : 0.07);
    QColor b = c.accent;
    b.setAlphaF(dark ? 0.03 : 0.015);
    tint.setColorAt(0, a);
    tint.setColorAt(1, b);
    QColor outline = c.accent;
    outline.setAlphaF(dark ? 0.45 : 0.3);
    p.setPen(QPen(outline, 1));
    p.setBrush(tint);
    // Qt's raster engine hands a fill of about a hundred spans or more (up to three a row along
    // an antialiased edge) to its helper threads, and waking them costs several times this
    // card's fill, paid on every step of the worker panel's slide, when the whole window redraws.
    // Drawn in bands of 24 device rows, each fill stays on this thread. The bands meet on whole
    // device rows only (a whole scale and offset), so no row is drawn twice or left out; other
    // scales draw the card in one fill.
    const QTransform device = p.deviceTransform();
    const double scale = device.m11();
    // Accepts a plain move or an even scale of 1 or 2 with a whole offset. At a scale of 1.25, or
    // with an offset of 10.5, a band edge could fall inside a device row, so the single fill is
    // used.
    const bool wholeRows = device.type() <= QTransform::TxScale && scale == device.m22() && (scale == 1 || scale == 2)
                           && device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy());
    if (!wholeRows) {
        p.drawRoundedRect(box, 12, 12);
        return;
    }
    // Counted in logical rows: 24 at scale 1 and 12 at scale 2, both of which make 24 device rows.
    const int rows = 24 / int(scale);
    const QRect exposed = event->rect();
    // Bands are counted from the card's top, not from the exposed area: at scale 1 an exposed top
    // of 30 starts at 30 - 30 % 24 = 24. The end test includes bottom(), because QRect::bottom()
    // is the last row inside the rectangle.
    for (int top = exposed.top() - exposed.top() % rows; top <= exposed.bottom(); top += rows) {
        p.save();
        // Each band draws the full shape under a clip, so corners, outline and gradient line up
        // from band to band. The save and restore around it matter: without them the next clip
        // would intersect this one and come out empty.
        p.setClipRect(QRect(0, top, width(), rows), Qt::IntersectClip);
        p.drawRoundedRect(box, 12, 12);
        p.restore();
    }
}
