#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

// A progress bar with the count done, the total and the time left. While shown it reads its
// values again every second (the shared second beat), so the time left counts down between
// change notices; the preparing bar has no time left and changes only when told.
class TimedProgressBar : public QWidget {
    Q_OBJECT
public:
    enum class Style { refresh, preparing, compact };
    // The values at this moment.
    struct Values {
        int completed = 0;
        int total = 0;
        QString label;
        int secondsLeft = 0; // 0: no time-left text
        QStringList alerts;  // what went wrong so far, a line each below the time left (refresh style)
    };
    TimedProgressBar(Style style, std::function<Values()> read, QWidget *parent = nullptr);
    ~TimedProgressBar() override;
    void refresh();
    QSize sizeHint() const override;
    const Values &values() const { return m_values; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setCutToolTip(const QString &shownLabel);

    Style m_style;
    std::function<Values()> m_read;
    Values m_values;
};
