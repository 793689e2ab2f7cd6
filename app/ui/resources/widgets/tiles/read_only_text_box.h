#pragma once

#include <QWidget>

// A read-only store text in a field-coloured box: the value, or the hint in the disabled colour
// when it is empty; at most `lines` lines at 12 px.
class ReadOnlyTextBox : public QWidget {
public:
    ReadOnlyTextBox(const QString &value, const QString &hint, int lines, QWidget *parent = nullptr);
    QString shownText() const { return m_value.isEmpty() ? m_hint : m_value; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_value;
    QString m_hint;
    int m_lines;
};
