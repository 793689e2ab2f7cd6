/*
 * Keeps one atomic count that several threads may change; each added() needs exactly one
 * finished() to balance it.
 */
#include "utils/background_jobs.h"

#include <atomic>

namespace background_jobs {
namespace {
std::atomic<int> g_pending{0};
} // namespace

void added() { g_pending.fetch_add(1, std::memory_order_acq_rel); }
void finished() { g_pending.fetch_sub(1, std::memory_order_acq_rel); }
int pending() { return g_pending.load(std::memory_order_acquire); }

} // namespace background_jobs
