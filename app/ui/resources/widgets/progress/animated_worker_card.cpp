/*
 * Shows one worker's state in a padded card that opens and closes with its slot. setState() drops
 * a state equal to the stored one, passes a filled one to the card, and lets the base class play
 * the box open or shut. An emptied slot is not passed on to the card.
 */
#include "resources/widgets/progress/animated_worker_card.h"

#include "resources/widgets/pieces/worker_card.h"

#include <QVBoxLayout>

namespace {

// Whether two slots show the same worker in the same phase (a card repaints only on a change).
bool sameSlot(const std::optional<WorkerState> &a, const std::optional<WorkerState> &b)
{
    if (a.has_value() != b.has_value()) return false;
    // Both are empty here, as a mixed pair has already returned; below this line both can be
    // dereferenced.
    if (!a) return true;
    if (a->keyword != b->keyword || a->country != b->country || a->phase != b->phase || !(a->since == b->since)
        || a->seconds != b->seconds || a->apps.size() != b->apps.size()) {
        return false;
    }
    // The sizes were compared above, so one index is valid in both lists.
    for (qsizetype i = 0; i < a->apps.size(); ++i) {
        const WorkerAppInfo &x = a->apps[i];
        const WorkerAppInfo &y = b->apps[i];
        if (x.appName != y.appName || x.iconUrl != y.iconUrl || x.lastCheckedAt.has_value() != y.lastCheckedAt.has_value()
            || (x.lastCheckedAt && !(*x.lastCheckedAt == *y.lastCheckedAt))) {
            return false;
        }
    }
    return true;
}

} // namespace

// --- Worker slot ------------------------------------------------------------------------------

namespace {

QWidget *paddedCard(WorkerCard *card)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 3, 10, 3);
    layout->setSpacing(0);
    layout->addWidget(card);
    return box;
}

} // namespace

AnimatedWorkerCard::AnimatedWorkerCard(QWidget *parent)
    : AnimatedFadeSize(paddedCard(new WorkerCard()), Start::closed, parent)
{
    // The box had to be built inside the base class call, before this member existed, so the card
    // is looked up again among the box's children.
    m_card = child()->findChild<WorkerCard *>();
}

void AnimatedWorkerCard::setState(const std::optional<WorkerState> &state)
{
    if (sameSlot(m_state, state)) {
        return;
    }
    // Read before m_state is overwritten below.
    const bool had = m_state.has_value();
    m_state = state;
    if (state) {
        m_lastState = state;
        m_card->setState(state);
        if (!runsForward() && value() < 1.0) {
            run(QAbstractAnimation::Forward);
        }
    } else if (had) {
        // The worker finished: the card shrinks and fades out still showing its last worker.
        run(QAbstractAnimation::Backward);
    }
}
