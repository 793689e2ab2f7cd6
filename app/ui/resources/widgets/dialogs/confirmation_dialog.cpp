#include "resources/widgets/dialogs/confirmation_dialog.h"

#include "resources/widgets/shared/dialog_placement.h"
#include "resources/widgets/shared/focus_ring.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kContentWidth = 360;
constexpr int kPadding = 24;
constexpr int kButtonHeight = 34;

} // namespace

DialogActionButton::DialogActionButton(const QString &label, std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent), m_label(label), m_onPressed(std::move(onPressed))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    focus_ring::enable(this, {.radius = 8});
}

QSize DialogActionButton::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(13);
    return QSize(QFontMetrics(f).horizontalAdvance(m_label) + 32, kButtonHeight);
}

void DialogActionButton::paintEvent(QPaintEvent *)
{
    const bool dark = CurrentTheme::instance().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    if (m_fill.isValid()) {
        QColor fill = m_fill;
        if (m_hover)
            fill.setAlpha(220);
        p.setBrush(fill);
        p.drawRoundedRect(box, 8, 8);
    } else if (m_hover) {
        p.setBrush(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 12));
        p.drawRoundedRect(box, 8, 8);
    }
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(m_fill.isValid() ? QColor(Qt::white) : m_text);
    p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter,
               QFontMetrics(f).elidedText(m_label, Qt::ElideRight, width() - 16));
}

void DialogActionButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void DialogActionButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void DialogActionButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed) {
        auto action = m_onPressed; // the action may close the dialog and delete this button
        action();
    }
}

void DialogActionButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        m_onPressed) {
        auto action = m_onPressed;
        action();
        return;
    }
    QWidget::keyPressEvent(event);
}

ConfirmationDialog::ConfirmationDialog(const QString &title, const QString &message, const QString &confirmLabel,
                                       double horizontalOffset, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, Placement{horizontalOffset, 16, kContentWidth + 2 * kPadding}, parent)
{
    setObjectName(QStringLiteral("ConfirmationDialog"));
    QVBoxLayout *col = body();
    col->setContentsMargins(kPadding, kPadding, kPadding, kPadding - 4);
    col->setSpacing(10);

    m_title = new QLabel(title, card());
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    QFont tf = m_title->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::Bold);
    m_title->setFont(tf);
    col->addWidget(m_title);

    m_message = new QLabel(message, card());
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    QFont mf = m_message->font();
    mf.setPixelSize(13);
    m_message->setFont(mf);
    col->addWidget(m_message);
    col->addSpacing(10);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_cancel = new DialogActionButton(translate(QStringLiteral("cancel")), [scope] { scope.close(false); }, card());
    m_confirm = new DialogActionButton(confirmLabel, [scope] { scope.close(true); }, card());
    row->addWidget(m_cancel, 1);
    row->addWidget(m_confirm, 1);
    col->addLayout(row);

    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &ConfirmationDialog::applyColors);
    applyColors();
}

QCoro::Task<bool> ConfirmationDialog::show(QWidget *context, QString title, QString message, QString confirmLabel)
{
    return showWithOffset(context, horizontalOffsetOf(context), std::move(title), std::move(message),
                          std::move(confirmLabel));
}

QCoro::Task<bool> ConfirmationDialog::showWithOffset(QWidget *context, double offset, QString title, QString message,
                                                     QString confirmLabel)
{
    // Named before the co_await: GCC 12 mishandles temporaries with destructors inside one.
    DialogBuilder builder = [=](DialogScope scope) {
        return new ConfirmationDialog(title, message, confirmLabel, offset, scope);
    };
    QCoro::Task<std::optional<bool>> asking = showBlurDialog<bool>(std::move(builder), context);
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}

QCoro::Task<bool> confirmApplicationDeletion(QWidget *context, QString applicationName, ConfirmationQuestion ask)
{
    if (!ask)
        ask = ConfirmationDialog::show;
    const QString title = translate(QStringLiteral("dialog_confirm_delete_project"));
    const QString message =
        translate(QStringLiteral("dialog_confirm_delete_project_message")).replace(QStringLiteral("{name}"), applicationName);
    QCoro::Task<bool> asking = ask(context, title, message, translate(QStringLiteral("delete")));
    co_return co_await std::move(asking);
}

void ConfirmationDialog::applyColors()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    for (auto [label, color] : {std::pair{m_title, c.textPrimary}, std::pair{m_message, c.textSecondary}}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color);
        label->setPalette(pal);
    }
    m_cancel->setTextColor(c.textSecondary);
    m_confirm->setFill(c.red);
    update();
}
