#pragma once

#include "resources/widgets/progress/refresh_estimate.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class EllipsisText;
class QPainter;
class QVBoxLayout;
class MainBloc;
class RefreshProgressModel;
class ResizeHandle;
class WorkerCard;
class WorkerStatusBar;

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

// Grows its child from no height and fades it in over 500 ms. A bar's box plays it once each time
// it appears; a worker slot (below) also plays it backwards. The child keeps its own height and is
// cut at the box's.
class AnimatedFadeSize : public QWidget {
    Q_OBJECT
public:
    enum class Start { onShow, closed };
    explicit AnimatedFadeSize(QWidget *child, Start start = Start::onShow, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    double value() const { return m_value; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void run(QAbstractAnimation::Direction direction);
    bool runsForward() const;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setValue(double value);
    void placeChild();
    int childHeight() const;

    QWidget *m_child;
    Start m_start;
    double m_value = 0;
    QVariantAnimation m_animation;
};

// One worker slot of the panel: the slot's worker card, padded, growing in when the slot gets a
// worker and shrinking out (still showing the last worker) when it goes idle; a slot refilled
// while it shrinks grows back. A slot that never held a worker takes no room.
class AnimatedWorkerCard : public AnimatedFadeSize {
    Q_OBJECT
public:
    explicit AnimatedWorkerCard(QWidget *parent = nullptr);
    void setState(const std::optional<WorkerState> &state);
    const std::optional<WorkerState> &state() const { return m_state; }
    const std::optional<WorkerState> &lastState() const { return m_lastState; }
    WorkerCard *card() const { return m_card; }

private:
    WorkerCard *m_card;
    std::optional<WorkerState> m_state;
    std::optional<WorkerState> m_lastState;
};

// The generic bar above the pool's worker cards side by side (the keyword discovery dialog
// shows it while it scans).
class RefreshPanel : public QWidget {
    Q_OBJECT
public:
    explicit RefreshPanel(QWidget *parent = nullptr);
    void setValues(int completed, int total, const refresh_estimate::Workers &workers, const QString &label);

    TimedProgressBar *bar() const { return m_bar; }
    WorkerStatusBar *statusBar() const { return m_status; }

private:
    TimedProgressBar *m_bar;
    WorkerStatusBar *m_status;
    int m_completed = 0;
    int m_total = 0;
    refresh_estimate::Workers m_workers;
    QString m_label;
};

// The worker panel's frame for a box of `box` size holding the card at `card`, the painter's
// origin at the box's top left: the window background around the card's hole (margin on the
// window's outer edge), the accent glow and the card.
void paintWorkerPanelFrame(QPainter &painter, const QSize &box, const QRectF &card, bool rtl);

// The main window's last column while a refresh runs: a section per running refresh with its
// title, its timed bar and a card per worker slot. Slides in when a refresh starts and out when
// the last one ends; its handle changes its width. It takes the refreshes from the main state
// machine's progress model (a model of its own without one).
class WorkerPanel : public QWidget {
    Q_OBJECT
public:
    WorkerPanel(MainBloc *bloc, QWidget *parent = nullptr);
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

    QPointer<MainBloc> m_bloc;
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
