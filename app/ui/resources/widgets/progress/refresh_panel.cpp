/*
 * Stacks a compact progress bar on a row of worker cards and feeds both from setValues(). The
 * cards are handed their workers, while the bar fetches its figures through a callback that reads
 * this panel's members. The time left is therefore worked out anew at each read, from the workers
 * stored last.
 */
#include "resources/widgets/progress/refresh_panel.h"

#include "resources/widgets/pieces/worker_card.h"
#include "resources/widgets/progress/timed_progress_bar.h"
#include "utils/time_source.h"

#include <QVBoxLayout>

namespace {

std::int64_t nowMicros()
{
    return TimeSource::instance().wallMicros();
}

} // namespace

// --- Generic panel ----------------------------------------------------------------------------

RefreshPanel::RefreshPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RefreshPanel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar's constructor already calls this callback, so the members it reads need their
    // defaults by then; a total of 0 gives no time left.
    m_bar = new TimedProgressBar(TimedProgressBar::Style::compact, [this] {
        TimedProgressBar::Values v;
        v.completed = m_completed;
        v.total = m_total;
        v.label = m_label;
        v.secondsLeft = refresh_estimate::genericSecondsLeft(m_completed, m_total, m_workers, 5, 2, 2, nowMicros());
        return v;
    });
    column->addWidget(m_bar);
    m_status = new WorkerStatusBar();
    column->addWidget(m_status);
}

void RefreshPanel::setValues(int completed, int total, const refresh_estimate::Workers &workers, const QString &label)
{
    m_completed = completed;
    m_total = total;
    m_workers = workers;
    m_label = label;
    // Must follow the assignments above, because the callback reads those members.
    m_bar->refresh();
    m_status->setWorkers(workers);
}
