/*
 * Lets the user choose an hour and a minute in two number fields and returns them as a TimeOfDay.
 * A StepperField does not change its own value: arrows and typed text report a number through its
 * callback, and the dialog stores that in m_time and gives it back with setValue(). Done sends
 * m_time to the scope, which ends the wait in show(). The callbacks are cleared before the dialog
 * goes, because losing the focus also commits.
 */
#include "resources/widgets/dialogs/time_picker_dialog.h"

#include "resources/widgets/shared/kit_icon_button.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QLabel>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

StepperField::StepperField(int value, int maximum, std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent), m_value(value), m_maximum(maximum), m_onChanged(std::move(onChanged))
{
    setFixedSize(64, 40);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 2, 2);
    row->setSpacing(0);
    m_edit = new QLineEdit;
    m_edit->setFrame(false);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setMaxLength(2);
    // Allows an empty field, so the user can clear it before typing, and Return still works then:
    // QLineEdit emits returnPressed only for input its validator accepts. The range is not checked
    // here but in committedValue().
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), m_edit));
    m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
    QFont f = m_edit->font();
    f.setPixelSize(20);
    m_edit->setFont(f);
    // The style sheet holds a fixed colour, so it is built again on each theme change.
    auto paintEdit = [this] {
        m_edit->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1;}")
                                  .arg(CurrentTheme::instance().colors().textPrimary.name(QColor::HexArgb)));
    };
    paintEdit();
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, paintEdit);
    // Focus changes go to the line edit, not to this widget, so they have to be caught with a
    // filter.
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::returnPressed, this, &StepperField::commit);
    row->addWidget(m_edit, 1);
    auto *arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    // A function, not a colour, so that each call reads the theme in use at that time.
    const auto arrowColor = [] { return CurrentTheme::instance().colors().textSecondary; };
    auto *up = new KitIconButton(KitIcon::chevronUp, 14, arrowColor, [this] { stepUp(); });
    auto *down = new KitIconButton(KitIcon::chevronDown, 14, arrowColor, [this] { stepDown(); });
    up->setObjectName(QStringLiteral("stepUp"));
    down->setObjectName(QStringLiteral("stepDown"));
    for (KitIconButton *arrow : {up, down}) {
        arrow->setFixedSize(20, 16);
        arrow->setHoverLook({.fill = [] {
            return CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10);
        }});
        arrows->addWidget(arrow);
    }
    row->addLayout(arrows);
    showValue(value);
}

// Gives no value for text that is not a number from 0 to maximum. With a maximum of 23, "07" gives
// 7, while "24" and an empty text give nothing.
std::optional<int> StepperField::committedValue(const QString &text, int maximum)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 0 || n > maximum)
        return std::nullopt;
    return n;
}

// Pads to two digits with a zero: 7 is shown as "07".
void StepperField::showValue(int value) { m_edit->setText(QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'))); }

void StepperField::setValue(int value)
{
    m_value = value;
    // While the user is in the field, the typed text is left alone; only m_value changes.
    if (!m_edit->hasFocus())
        showValue(value);
}

// Only reports the new value, worked out from m_value and not from the typed text. m_value changes
// when the callback calls setValue(), so without a callback the arrows do nothing.
void StepperField::stepUp()
{
    if (m_onChanged)
        m_onChanged(wrapUp(m_value, m_maximum));
}

void StepperField::stepDown()
{
    if (m_onChanged)
        m_onChanged(wrapDown(m_value, m_maximum));
}

// Runs on Return and when the field loses the focus. A valid number goes to the callback; other
// text is dropped and the last value comes back, so "45" in an hour field at 9 turns into "09".
// The text is written directly because setValue() leaves it alone while the field has the focus,
// as it does after Return.
void StepperField::commit()
{
    const auto typed = committedValue(m_edit->text(), m_maximum);
    if (typed && m_onChanged)
        m_onChanged(*typed);
    // Shown from the value this commit settled on, so a later focus-out commits the same value.
    showValue(typed.value_or(m_value));
}

bool StepperField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::FocusOut)
        commit();
    // The event is passed on, so the line edit still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

void StepperField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const CustomThemes &c = CurrentTheme::instance().colors();
    p.setPen(QPen(c.border, 0.5));
    // The line edit has a transparent background, so this fill shows behind the digits.
    p.setBrush(CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 5));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

QCoro::Task<std::optional<TimeOfDay>> TimePickerDialog::show(QWidget *context, TimeOfDay initial)
{
    // Named builder and task: a temporary in the awaited call would be touched after this
    // frame had gone.
    DialogBuilder builder = [initial](DialogScope scope) { return new TimePickerDialog(initial, scope); };
    auto showing = showBlurDialog<TimeOfDay>(std::move(builder), context);
    auto result = co_await std::move(showing);
    co_return result;
}

// This body runs before the base class deletes the child widgets, so both field pointers are still
// valid. An empty callback is fine for the fields, which test it before each call.
TimePickerDialog::~TimePickerDialog()
{
    // A field that still holds the focus commits as the dialog is taken down and the focus moves
    // on; by then there is no dialog left to take the value.
    for (StepperField *field : {m_hour, m_minute})
        field->setOnChanged({});
}

TimePickerDialog::TimePickerDialog(TimeOfDay initial, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, {0, 16, 260}, parent), m_scope(scope), m_time(initial)
{
    setObjectName(QStringLiteral("TimePickerDialog"));
    body()->addWidget(makeTitleLine(translate(QStringLiteral("settings_select_time")), nullptr, [this] { m_scope.dismiss(); }));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The callback stores the number first and then confirms it to the field. It uses m_hour,
    // which is set by then, as the StepperField constructor does not call it.
    m_hour = new StepperField(initial.hour, 23, [this](int v) {
        m_time.hour = v;
        m_hour->setValue(v);
    });
    m_minute = new StepperField(initial.minute, 59, [this](int v) {
        m_time.minute = v;
        m_minute->setValue(v);
    });
    m_hour->setObjectName(QStringLiteral("hourField"));
    m_minute->setObjectName(QStringLiteral("minuteField"));
    row->addWidget(m_hour);
    row->addWidget(dialog_look::label(QStringLiteral(":"), 20, QFont::Normal, &dialog_look::textPrimary));
    row->addWidget(m_minute);
    row->addStretch(1);
    // Layout direction belongs to widgets, not to layouts, so the row needs a widget of its own to
    // be kept apart from the dialog's direction.
    auto *fields = new QWidget;
    fields->setLayout(row);
    fields->setLayoutDirection(Qt::LeftToRight); // hours stay before minutes in every language
    body()->addWidget(fields);
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    auto *doneButton = new LiquidGlassPillButton(translate(QStringLiteral("chart_done")), [this] { done(); },
                                                 dialog_look::accent());
    doneButton->setObjectName(QStringLiteral("timeDone"));
    footer->addWidget(doneButton);
    body()->addLayout(footer);
}

// Reads nothing from the fields, since their callbacks have kept m_time up to date. The value must
// be a TimeOfDay, the type show() asks for.
void TimePickerDialog::done() { m_scope.close(QVariant::fromValue(m_time)); }
