#pragma once

#include "resources/widgets/progress/animated_fade_size.h"
#include "services/refresh/refresh_worker_state.h"

#include <optional>

class WorkerCard;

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
