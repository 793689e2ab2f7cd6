/*
 * Asks a yes/no question in a blurred dialog and turns the way it was closed into a bool. The
 * question function gives the dialog opener a builder, which makes the card and wraps it in a
 * frame that fills the space it is given. The card's two buttons close the dialog scope with true
 * or false, and that result resumes the waiting coroutine. The frame places the card again on each
 * resize and layout request, while the card paints its own rounded background.
 */
#include "routes/application_detail/detail_confirmation.h"

#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QEvent>
#include <QVBoxLayout>

namespace {

class DialogFrame : public QWidget {
public:
    // The extra 16 is added here once, so the placement below uses m_leading as it is.
    DialogFrame(QWidget *card, double leadingInset, int margin) : m_card(card), m_leading(leadingInset + 16), m_margin(margin)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAttribute(Qt::WA_TranslucentBackground);
        // The frame becomes the card's parent, so deleting the frame deletes the card too.
        card->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // With a leading inset of 240 and a margin of 16, the free area starts 256 from the left
        // edge and ends 16 before the right one; right to left, the two swap sides.
        QRect area = rect().adjusted(rtl ? m_margin : int(m_leading), m_margin, rtl ? -int(m_leading) : -m_margin, -m_margin);
        QSize size = m_card->sizeHint().expandedTo(m_card->minimumSize()).boundedTo(m_card->maximumSize());
        // A card larger than the free area is cut down to it, but the area counts as at least 200
        // by 120: one of 148 by 90 still allows a card of 200 by 120.
        size = size.boundedTo(area.size().expandedTo(QSize(200, 120)));
        m_card->setGeometry(QRect(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                                  size.width(), size.height()));
    }
    bool event(QEvent *e) override
    {
        // No layout manages the card, so a change of its size hint only takes effect through this
        // call. The null is fine because resizeEvent does not use its argument.
        if (e->type() == QEvent::LayoutRequest) resizeEvent(nullptr);
        return QWidget::event(e);
    }

private:
    QWidget *m_card;
    double m_leading;
    int m_margin;
};

class ConfirmCard : public QWidget {
public:
    ConfirmCard(DialogScope scope, const QString &title, const QString &message, const QString &confirmLabel)
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        setFixedWidth(380);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 22, 24, 20);
        col->setSpacing(10);
        auto *t = new QLabel(title, this);
        // A label guesses the format by default; plain text shows characters such as "<b>" in a
        // title or message as typed.
        t->setTextFormat(Qt::PlainText);
        QFont tf = t->font();
        tf.setPixelSize(16);
        tf.setBold(true);
        t->setFont(tf);
        t->setStyleSheet(QStringLiteral("color:%1").arg(c.textPrimary.name()));
        auto *m = new QLabel(message, this);
        m->setTextFormat(Qt::PlainText);
        m->setWordWrap(true);
        QFont mf = m->font();
        mf.setPixelSize(13);
        m->setFont(mf);
        m->setStyleSheet(QStringLiteral("color:%1").arg(c.textSecondary.name()));
        col->addWidget(t);
        col->addWidget(m);
        col->addSpacing(8);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        // The scope is captured by copy because the constructor's parameter is gone by the time a
        // button is pressed.
        auto *cancel = new LiquidGlassPillButton(translate(QStringLiteral("cancel")), [scope] { scope.close(false); },
                                                 c.textTertiary, false, this);
        cancel->setObjectName(QStringLiteral("confirmCancel"));
        auto *ok = new LiquidGlassPillButton(confirmLabel, [scope] { scope.close(true); }, c.red, false, this);
        ok->setObjectName(QStringLiteral("confirmOk"));
        row->addWidget(cancel);
        row->addWidget(ok);
        col->addLayout(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.border, 0.5));
        p.setBrush(c.dialogBackground);
        // The inset keeps the thin border inside the widget, where its outer half would otherwise
        // be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

} // namespace

QCoro::Task<bool> askDetailConfirmation(QWidget *context, QString title, QString message, QString confirmLabel)
{
    // The texts are taken by value, so they live in the coroutine while it is suspended, and the
    // builder holds copies of its own.
    const std::optional<bool> answer = co_await showBlurDialog<bool>(
        [=](DialogScope scope) -> QWidget * {
            return placeDetailDialog(new ConfirmCard(scope, title, message, confirmLabel), 0, 16);
        }, context,
        true);
    // A dialog closed without a button press gives no answer, which counts as a no.
    co_return answer.value_or(false);
}

QWidget *placeDetailDialog(QWidget *card, double leadingInset, int margin)
{
    return new DialogFrame(card, leadingInset, margin);
}
