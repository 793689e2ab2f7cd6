#pragma once

#include "resources/widgets/shared/liquid_glass_pill_selector.h"

#include <QCoro/QCoroTask>

// A compact drop-down: its label and an up-and-down chevron; a click opens a themed menu under
// it with one entry per item, the current value's entry checked. Choosing an entry reports its
// value (the current one's too); dismissing the menu reports nothing.
class LiquidGlassDropdown : public QWidget {
    Q_OBJECT
public:
    LiquidGlassDropdown(const QString &label, QList<GlassOption> items, QVariant value,
                        std::function<void(const QVariant &)> onChanged, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setItems(QList<GlassOption> items) { m_items = std::move(items); }
    void setValue(const QVariant &value) { m_value = value; }
    void setOnChanged(std::function<void(const QVariant &)> onChanged) { m_onChanged = std::move(onChanged); }
    QString label() const { return m_label; }
    const QList<GlassOption> &items() const { return m_items; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<void> openMenu();
    QFont labelFont() const;

    QString m_label;
    QList<GlassOption> m_items;
    QVariant m_value;
    std::function<void(const QVariant &)> m_onChanged;
    bool m_open = false;
};
