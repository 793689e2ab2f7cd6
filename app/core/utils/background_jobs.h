#pragma once

// Jobs handed to the application's own worker threads (those outside the global thread pool) that
// have not finished yet, counted over the whole process: what QThreadPool::activeThreadCount()
// tells for the pool, for work such as the sync queue's file writes.
namespace background_jobs {

void added();
void finished();
int pending();

} // namespace background_jobs
