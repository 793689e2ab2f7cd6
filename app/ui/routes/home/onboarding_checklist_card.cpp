#include "routes/home/onboarding_checklist_card.h"

#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "routes/main/main_glyphs.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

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

QLabel *plainLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

class ProgressStrip : public QWidget {
public:
    ProgressStrip(double value, QWidget *parent = nullptr) : QWidget(parent), m_value(value) { setFixedSize(96, 5); }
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
        fill.setWidth(width() * m_value);
        if (layoutDirection() == Qt::RightToLeft) fill.moveRight(width());
        p.setBrush(c.accent);
        if (m_value > 0) p.drawRoundedRect(fill, 2.5, 2.5);
    }

private:
    double m_value;
};

class StepMarker : public QWidget {
public:
    StepMarker(int number, bool done, bool next, QWidget *parent = nullptr)
        : QWidget(parent), m_number(number), m_done(done), m_next(next)
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_done) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.green);
            p.drawEllipse(box);
            drawMainGlyph(p, QRectF(5, 5, 14, 14), MainGlyph::check, Qt::white);
            return;
        }
        const QColor base = m_next ? c.accent : c.textTertiary;
        QColor fill = base;
        fill.setAlphaF(m_next ? 0.14 : 0.08);
        QColor outline = base;
        outline.setAlphaF(0.6);
        p.setPen(QPen(outline, 1));
        p.setBrush(fill);
        p.drawEllipse(box);
        QFont font = this->font();
        font.setPixelSize(11);
        font.setBold(m_next);
        p.setFont(font);
        p.setPen(base);
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
    bool m_done;
    bool m_next;
};

class OutlinedPill : public QWidget {
public:
    OutlinedPill(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), m_label(label), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        setFixedWidth(std::min(220, QFontMetrics(f).horizontalAdvance(label) + 26));
        setObjectName(QStringLiteral("OnboardingOutlinedPill"));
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
        fill.setAlphaF(m_hovered ? 0.10 : 0.0);
        p.setPen(QPen(outline, 1));
        p.setBrush(fill);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(c.accent);
        p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter,
                   QFontMetrics(font()).elidedText(m_label, Qt::ElideRight, width() - 24));
    }
    void enterEvent(QEnterEvent *) override
    {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hovered = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    QString m_label;
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

class HideButton : public QWidget {
public:
    HideButton(std::function<void()> onTap, QWidget *parent = nullptr) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("OnboardingHide"));
        QFont f = font();
        f.setPixelSize(12);
        setFont(f);
        setFixedSize(QFontMetrics(f).horizontalAdvance(translate(QStringLiteral("onboarding_hide"))) + 28, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        drawMainGlyph(p, QRectF(rtl ? width() - 16 : 2, 6, 12, 12), MainGlyph::cross, c.textSecondary);
        p.setPen(c.textSecondary);
        p.drawText(rect().adjusted(rtl ? 0 : 18, 0, rtl ? -18 : 0, 0), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   translate(QStringLiteral("onboarding_hide")));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

class FlagMark : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        drawMainGlyph(p, QRectF(rect()), MainGlyph::flag, CurrentTheme::instance().colors().accent);
    }
};

} // namespace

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
    auto *flag = new FlagMark;
    flag->setFixedSize(16, 16);
    header->addWidget(flag);
    const CustomThemes &c = CurrentTheme::instance().colors();
    m_title = plainLabel(translate(QStringLiteral("onboarding_title")), 14, QFont::DemiBold, c.textPrimary);
    header->addWidget(m_title, 1);
    m_progress = plainLabel(QString(), 12, QFont::Normal, c.textSecondary);
    m_progress->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    header->addWidget(m_progress);
    auto *strip = new ProgressStrip(0);
    m_bar = strip;
    header->addWidget(strip);
    header->addSpacing(8);
    header->addWidget(new HideButton([this] {
        if (m_onDismiss) m_onDismiss();
    }));
    column->addLayout(header);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(6);
    column->addLayout(m_rowsLayout);
    rebuild();
}

QString OnboardingChecklistCard::progressText() const
{
    return translate(QStringLiteral("onboarding_progress"))
        .replace(QStringLiteral("{done}"), QString::number(m_checklist.doneCount()))
        .replace(QStringLiteral("{total}"), QStringLiteral("5"));
}

void OnboardingChecklistCard::setChecklist(const OnboardingChecklist &checklist)
{
    if (checklist.doneSteps() == m_checklist.doneSteps() && !m_rows.isEmpty()) {
        return;
    }
    m_checklist = checklist;
    rebuild();
}

void OnboardingChecklistCard::rebuild()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    m_progress->setText(progressText());
    static_cast<ProgressStrip *>(m_bar)->setValue(m_checklist.doneCount() / 5.0);
    for (QWidget *row : m_rows) {
        row->deleteLater();
    }
    m_rows.clear();
    const std::optional<OnboardingStep> next = m_checklist.nextStep();
    int number = 1;
    for (OnboardingStep step : OnboardingChecklist::steps()) {
        const bool done = m_checklist.isDone(step);
        const bool isNext = next == step;
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("OnboardingStep%1").arg(number));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(new StepMarker(number, done, isNext));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        const QString key = QString::fromLatin1(stepKey(step));
        texts->addWidget(plainLabel(translate(key), 13, isNext ? QFont::DemiBold : QFont::Normal,
                                    done ? c.textTertiary : c.textPrimary));
        texts->addWidget(plainLabel(translate(key + QStringLiteral("_desc")), 11, QFont::Normal, c.textTertiary));
        line->addLayout(texts, 1);
        auto action = [this, step] {
            if (m_onAction) m_onAction(step);
        };
        if (done) {
            auto *doneLabel = plainLabel(translate(QStringLiteral("onboarding_done")), 12, QFont::DemiBold, c.green);
            doneLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            line->addWidget(doneLabel);
        } else if (isNext) {
            auto *button = new LiquidGlassPillButton(translate(key + QStringLiteral("_action")), action, c.accent);
            button->setObjectName(QStringLiteral("OnboardingNextAction"));
            line->addWidget(button);
        } else {
            line->addWidget(new OutlinedPill(translate(key + QStringLiteral("_action")), action));
        }
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
        ++number;
    }
}

void OnboardingChecklistCard::paintEvent(QPaintEvent *)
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
    p.drawRoundedRect(box, 12, 12);
}
