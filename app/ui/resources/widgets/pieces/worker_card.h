#pragma once

#include "services/refresh/refresh_worker_state.h"
#include "system/theme/custom_themes.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace worker_card {

// The colour of a wait of s seconds: yellow up to 2, orange to 4, red to 8, pink to 16, purple
// to 32, violet beyond.
QColor waitBandColor(int seconds);
// The whole seconds a waiting worker has left at `now`: the announced length less the whole
// seconds elapsed since the state was made, within 0..length.
int secondsLeft(const WorkerState &state, const Timestamp &now);

enum class BadgeKind { none, countdown, spinner, pause };
struct Badge {
    BadgeKind kind = BadgeKind::none;
    QString text;  // countdown: "7s"
    QColor color;  // glyph or text colour; the fill is this at alpha 38
};
Badge badgeFor(const std::optional<WorkerState> &state, const Timestamp &now, const CustomThemes &colors);
// The phase dot's colour: a waiting worker keeps the band of its whole wait.
QColor dotColor(const std::optional<WorkerState> &state, const CustomThemes &colors);
// Two states show the same item when phase, keyword and country agree (two absent states too).
bool sameItem(const std::optional<WorkerState> &a, const std::optional<WorkerState> &b);

// The font fallback's search for the flag of the cards' country line (about 10 ms, fontconfig
// asked about each family in turn), once per process and at once: for a panel made before its
// window is first drawn, so that no frame pays for it.
void findCountryTextFallback();

// Draws the cards' country line once per process, on a later turn of the event loop of its
// own, so that the flag's colour face and glyph picture (4 to 5 ms) are loaded before a card
// draws it in a frame; the fallback's search (findCountryTextFallback) is done first if it was
// not yet. `where` gives the screen's pixel ratio.
QCoro::Task<void> prepareCountryText(QPointer<QWidget> where);

} // namespace worker_card

// One worker slot of a refresh or discovery pool: what it does, for which keyword and country,
// the seconds of its pause left, and the applications the keyword serves. While the worker waits,
// the shared second beat moves the countdown; the card leaves it when the wait ends or it goes.
class WorkerCard : public QWidget {
    Q_OBJECT
public:
    explicit WorkerCard(const std::optional<WorkerState> &state = std::nullopt, QWidget *parent = nullptr);
    ~WorkerCard() override;

    // Height changes animate over this long (read through Motion).
    static constexpr int resizeMs = 200;

    void setState(const std::optional<WorkerState> &state);
    const std::optional<WorkerState> &state() const { return m_state; }
    bool isCountingDown() const;

    // The height the card's content asks for at a width.
    int contentHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Where the badge stands (42 x 24 at the row's end).
    QRectF badgeRect() const;
    void syncTimer(const std::optional<WorkerState> &previous, bool force);
    void syncFrames();
    void resizeToContent();
    double rowHeight() const;

    std::optional<WorkerState> m_state;
    QVariantAnimation *m_resize = nullptr;
    QWidget *m_badgeArea = nullptr;
    int m_shownHeight = 0;
};

// The cards of one pool side by side, each an equal share of the width, 8 apart.
class WorkerStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit WorkerStatusBar(const QList<std::optional<WorkerState>> &workers = {}, QWidget *parent = nullptr);

    void setWorkers(const QList<std::optional<WorkerState>> &workers);
    QList<WorkerCard *> cards() const { return m_cards; }

private:
    QList<WorkerCard *> m_cards;
    class QHBoxLayout *m_row;
    bool m_hiddenWhileEmpty = false;
};
