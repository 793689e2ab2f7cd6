#pragma once

#include <QColor>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class AnimatedFadeSize;
class AnimatedWorkerCard;
class EllipsisText;
class QPainter;
class QVBoxLayout;
class RefreshProgressModel;
class ResizeHandle;
class TimedProgressBar;

// The worker panel's frame for a box of `box` size holding the card at `card`, the painter's
// origin at the box's top left: the window background around the card's hole (margin on the
// window's outer edge), the accent glow and the card.
void paintWorkerPanelFrame(QPainter &painter, const QSize &box, const QRectF &card, bool rtl);

// What the worker panel shows and where a drag of its handle goes: the refreshes (a model of the
// panel's own when unset), the panel's width (WorkerPanel::defaultWidth when unset) and the width
// a drag asks for (the drag changes nothing when unset).
struct WorkerPanelSources {
    RefreshProgressModel *progress = nullptr;
    std::function<double()> width;
    std::function<void(double width)> resize;
};

// The main window's last column while a refresh runs: a section per running refresh with its
// title, its timed bar and a card per worker slot. Slides in when a refresh starts and out when
// the last one ends; its handle changes its width.
class WorkerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultWidth = 210.0;

    explicit WorkerPanel(WorkerPanelSources sources, QWidget *parent = nullptr);
    ~WorkerPanel() override;

    bool isShown() const { return m_shown; }
    double animationValue() const { return m_value; }
    // Reads the refreshes again (every change notice does it).
    void onChanges();
    QSize sizeHint() const override;
    int panelWidth() const;
    QList<AnimatedWorkerCard *> slotsOf(bool manual) const { return manual ? m_manualSlots : m_autoSlots; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildContent();
    void applyValue(double value);
    void placeBox();

    std::function<double()> m_width;
    std::function<void(double)> m_resize;
    RefreshProgressModel *m_progress;
    // The box's frame (margin, glow, card) for m_boxFrameKey, in nine pieces (rows and columns of
    // corners, edges and middle, in device pixels): the middle row and column are one pixel and
    // repeat to any size of the box.
    std::array<QPixmap, 9> m_boxFrame;
    QColor m_boxFrameMiddle; // the middle piece's one colour
    QString m_boxFrameKey;
    bool m_shown = false;
    double m_value = 0;
    QVariantAnimation m_animation;
    ResizeHandle *m_handle;
    QWidget *m_box;
    QVBoxLayout *m_boxLayout;
    QWidget *m_card;
    QWidget *m_manualSection;
    EllipsisText *m_manualTitle;
    TimedProgressBar *m_manualBar;
    QVBoxLayout *m_manualCards;
    QWidget *m_autoSection;
    EllipsisText *m_autoTitle;
    AnimatedFadeSize *m_preparingBox;
    TimedProgressBar *m_preparingBar;
    AnimatedFadeSize *m_autoBox;
    TimedProgressBar *m_autoBar;
    QVBoxLayout *m_autoCards;
    QList<AnimatedWorkerCard *> m_manualSlots;
    QList<AnimatedWorkerCard *> m_autoSlots;
};
