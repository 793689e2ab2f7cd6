#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <utility>

class QHBoxLayout;

// One entry of a selector or a drop-down: a value and the label shown for it, in display order.
using GlassOption = std::pair<QVariant, QString>;

// One tab of a pill selector.
class PillTab : public QWidget {
    Q_OBJECT
public:
    PillTab(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hover; }
    QString label() const { return m_label; }
    QColor fillColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont labelFont() const;

    QString m_label;
    std::function<void()> m_onTap;
    bool m_selected = false;
    bool m_hover = false;
};

// A segmented capsule: one tab per option; the tab whose value equals `selected` is highlighted.
// A tap reports the tab's value (the highlighted one's too); the highlight moves only when the
// caller passes a new selection.
class LiquidGlassPillSelector : public QWidget {
    Q_OBJECT
public:
    LiquidGlassPillSelector(QList<GlassOption> options, QVariant selected,
                            std::function<void(const QVariant &)> onChanged, QWidget *parent = nullptr);

    void setOptions(QList<GlassOption> options);
    void setSelected(const QVariant &selected);
    void setOnChanged(std::function<void(const QVariant &)> onChanged) { m_onChanged = std::move(onChanged); }
    QVariant selected() const { return m_selected; }
    QList<PillTab *> tabs() const { return m_tabs; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    QList<GlassOption> m_options;
    QVariant m_selected;
    std::function<void(const QVariant &)> m_onChanged;
    QList<PillTab *> m_tabs;
    QHBoxLayout *m_row;
};
