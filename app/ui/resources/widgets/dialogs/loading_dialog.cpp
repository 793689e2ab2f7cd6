#include "resources/widgets/dialogs/loading_dialog.h"

#include "resources/widgets/shared/dialog_placement.h"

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

double LoadingDialog::horizontalOffsetOf(QWidget *context) { return ::horizontalOffsetOf(context); }

LoadingDialog::LoadingDialog(double horizontalOffset, QWidget *parent) : QWidget(parent), m_offset(horizontalOffset)
{
    setObjectName(QStringLiteral("LoadingDialog"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_card = new LoadingCard(this);
}

void LoadingDialog::placeCard()
{
    m_card->move(dialogSurfaceRect(size(), m_card->size(), m_offset, layoutDirection(), kInset).topLeft());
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
