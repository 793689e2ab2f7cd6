#include "resources/widgets/dialogs/loading_dialog.h"

#include "resources/widgets/shared/spinner.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include "system/language/app_localizations.h"

#include <QLabel>
#include <QPainter>

namespace {

constexpr int kCardWidth = 260;
constexpr int kInset = 16;

class LoadingCard : public QWidget {
public:
    explicit LoadingCard(QWidget *parent) : QWidget(parent)
    {
        setFixedWidth(kCardWidth);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(20, 18, 20, 18);
        row->setSpacing(12);
        auto *spinner = new Spinner(16, 2, this);
        spinner->setColor(CurrentTheme::instance().colors().accent);
        row->addWidget(spinner, 0, Qt::AlignVCenter);
        auto *label = new QLabel(translate(QStringLiteral("auth_loading")), this);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("loadingText"));
        QFont f = label->font();
        f.setPixelSize(13);
        label->setFont(f);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, CurrentTheme::instance().colors().textPrimary);
        label->setPalette(pal);
        row->addWidget(label, 1, Qt::AlignVCenter);
        adjustSize();
        // The text follows a change of language while the dialog is shown.
        connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, label, [this, label] {
            label->setText(translate(QStringLiteral("auth_loading")));
            adjustSize();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(CurrentTheme::instance().colors().dialogBackground);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

} // namespace

double LoadingDialog::horizontalOffsetOf(QWidget *context)
{
    if (!context)
        return 0;
    QWidget *window = context->window();
    const QPoint corner = context->mapTo(window, QPoint(0, 0));
    if (context->layoutDirection() == Qt::RightToLeft)
        return window->width() - corner.x() - context->width();
    return corner.x();
}

LoadingDialog::LoadingDialog(double horizontalOffset, QWidget *parent) : QWidget(parent), m_offset(horizontalOffset)
{
    setObjectName(QStringLiteral("LoadingDialog"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_card = new LoadingCard(this);
}

void LoadingDialog::placeCard()
{
    // Inset: the offset plus 16 on the leading side, 16 elsewhere; the card is centred in the rest.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int lead = int(m_offset) + kInset;
    QRect area = rect().adjusted(rtl ? kInset : lead, kInset, rtl ? -lead : -kInset, -kInset);
    if (area.width() < m_card->width())
        area.setWidth(m_card->width());
    const QSize card = m_card->size();
    m_card->move(area.left() + (area.width() - card.width()) / 2, area.top() + (area.height() - card.height()) / 2);
}

void LoadingDialog::resizeEvent(QResizeEvent *event)
{
    placeCard();
    QWidget::resizeEvent(event);
}

void LoadingDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        placeCard();
    QWidget::changeEvent(event);
}

LoadingDialog::Handle LoadingDialog::show(QWidget *context)
{
    const double offset = horizontalOffsetOf(context);
    return Handle(openBlurDialog([offset](DialogScope) { return new LoadingDialog(offset); }, context, false));
}

void LoadingDialog::close(const Handle &handle)
{
    if (handle && !handle->isFinished())
        handle->dismiss();
}
