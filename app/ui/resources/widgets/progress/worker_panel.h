#pragma once

#include "resources/widgets/progress/refresh_estimate.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPainter;
class QVBoxLayout;
class MainBloc;
class ResizeHandle;

// Animation lengths of the progress views are scaled by this factor (0 in tests and screenshots:
// every animation jumps to its end).
struct ProgressAnimations {
    static inline double scale = 1.0;
    static int duration(int ms) { return int(ms * scale); }
};

// One second beat shared by every timed bar and waiting card; runs only while someone listens.
class ProgressTicker : public QObject {
    Q_OBJECT
public:
    static ProgressTicker &instance();
    void subscribe(QObject *listener, std::function<void()> onTick);

signals:
    void tick();

private:
    ProgressTicker();
    void recount();
    class QTimer *m_timer;
    int m_listeners = 0;
};

// A progress bar with the count done, the total and the time left.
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
    };
    TimedProgressBar(Style style, std::function<Values()> read, QWidget *parent = nullptr);
    void refresh();
    QSize sizeHint() const override;
    const Values &values() const { return m_values; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    std::function<Values()> m_read;
    Values m_values;
};

// A worker slot's card: grows in when the slot gets a worker, shrinks out (still showing the last
// worker) when it goes idle, grows back when refilled.
class WorkerSlotCard : public QWidget {
    Q_OBJECT
public:
    explicit WorkerSlotCard(QWidget *parent = nullptr);
    void setState(const std::optional<WorkerState> &state);
    const std::optional<WorkerState> &lastState() const { return m_lastState; }
    double openness() const { return m_value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<WorkerState> m_state;
    std::optional<WorkerState> m_lastState;
    QVariantAnimation m_animation;
    double m_value = 0;
};

// Paints one worker as its card shows it (keyword, country, phase and its countdown).
void paintWorkerSlot(QPainter &painter, const QRectF &rect, const WorkerState &state, std::int64_t nowMicros);

// The generic bar above a row of small worker marks (the keyword discovery dialog uses it).
class RefreshPanel : public QWidget {
    Q_OBJECT
public:
    explicit RefreshPanel(QWidget *parent = nullptr);
    void setValues(int completed, int total, const refresh_estimate::Workers &workers, const QString &label);

private:
    TimedProgressBar *m_bar;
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
// the last one ends; its handle changes its width.
class WorkerPanel : public QWidget {
    Q_OBJECT
public:
    WorkerPanel(MainBloc *bloc, QWidget *parent = nullptr);
    ~WorkerPanel() override;

    bool isShown() const { return m_shown; }
    double animationValue() const { return m_value; }
    // Reads the refresh services again (every change notice does it).
    void onChanges();
    QSize sizeHint() const override;
    int panelWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildContent();
    void applyValue(double value);

    QPointer<MainBloc> m_bloc;
    QString m_titleStyle; // the section titles' style sheet as last set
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
    QLabel *m_manualTitle;
    TimedProgressBar *m_manualBar;
    QVBoxLayout *m_manualCards;
    QWidget *m_autoSection;
    QLabel *m_autoTitle;
    TimedProgressBar *m_preparingBar;
    TimedProgressBar *m_autoBar;
    QVBoxLayout *m_autoCards;
    QList<WorkerSlotCard *> m_manualSlots;
    QList<WorkerSlotCard *> m_autoSlots;
};
