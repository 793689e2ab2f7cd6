#pragma once

#include <QAbstractAnimation>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

#include <functional>

// The strip of region tabs: a capsule with the tabs in a row that scrolls sideways, arrows at
// the ends while there is more to see.
class RegionTabStrip : public QWidget {
    Q_OBJECT
public:
    RegionTabStrip(const QStringList &codes, const QString &selected, bool removable,
                   std::function<void(const QString &)> onTap, std::function<void(const QString &)> onRemove,
                   QWidget *parent = nullptr);

    bool canScrollLeft() const { return m_canLeft; }
    bool canScrollRight() const { return m_canRight; }
    int offset() const;
    void setOffset(int offset);
    void scrollTabs(int distance);
    // Glides to the offset over the given time, eased out.
    void animateTo(int offset, int durationMs, bool keepGoingToEnd = false);
    // Glides to the end, also when the end moves while the tabs are still being laid out.
    void glideToEnd(int durationMs);
    int maximumOffset() const;
    QList<QWidget *> tabs() const { return m_tabs; }
    QWidget *leftArrow() const { return m_left; }
    QWidget *rightArrow() const { return m_right; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateScrollArrows();

    QScrollArea *m_scroll;
    QWidget *m_left;
    QWidget *m_right;
    QList<QWidget *> m_tabs;
    bool m_canLeft = false;
    bool m_canRight = false;
    int m_wanted = -1;  // an offset asked for before the range allowed it
    int m_toEndMs = 0;  // gliding to the end, over this time
    QPointer<QAbstractAnimation> m_animation;
};
