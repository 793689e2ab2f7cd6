#pragma once

#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/dialogs/dialog_frame.h"
#include "services/refresh/auto_refresh_preferences_service.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QMetaType>

#include <functional>
#include <optional>

Q_DECLARE_METATYPE(TimeOfDay)

// A two-digit number field with wrapping up and down arrows (0 to `maximum`). Typed text is
// committed on Enter and when the field loses the focus: an in-range number is reported, and the
// field then shows the value it accepted (or the previous one), padded to two digits.
class StepperField : public QWidget {
    Q_OBJECT
public:
    StepperField(int value, int maximum, std::function<void(int)> onChanged, QWidget *parent = nullptr);
    // Replaces what a change calls; none: changes go nowhere.
    void setOnChanged(std::function<void(int)> onChanged) { m_onChanged = std::move(onChanged); }

    static int wrapUp(int value, int maximum) { return value >= maximum ? 0 : value + 1; }
    static int wrapDown(int value, int maximum) { return value <= 0 ? maximum : value - 1; }
    // The number a typed text commits, or none when it is not a whole number in 0..maximum.
    static std::optional<int> committedValue(const QString &text, int maximum);

    // The value the dialog holds; the text follows unless the field is being typed in.
    void setValue(int value);
    int value() const { return m_value; }
    QLineEdit *editor() const { return m_edit; }
    void stepUp();
    void stepDown();
    void commit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showValue(int value);

    int m_value;
    int m_maximum;
    std::function<void(int)> m_onChanged;
    QLineEdit *m_edit;
};

// Picks a time of day: hour and minute fields and "done".
class TimePickerDialog : public DialogFrame {
    Q_OBJECT
public:
    // The chosen time, or none when closed without confirming.
    static QCoro::Task<std::optional<TimeOfDay>> show(QWidget *context, TimeOfDay initial);

    TimePickerDialog(TimeOfDay initial, DialogScope scope, QWidget *parent = nullptr);
    ~TimePickerDialog() override;
    TimeOfDay time() const { return m_time; }
    StepperField *hourField() const { return m_hour; }
    StepperField *minuteField() const { return m_minute; }
    void done();

private:
    DialogScope m_scope;
    TimeOfDay m_time;
    StepperField *m_hour;
    StepperField *m_minute;
};
