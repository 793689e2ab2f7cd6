#include "services/portfolio/sync_queue.h"
#include "services/errors/error_text.h"

#include "services/portfolio/background_sync.h"
#include "services/server_communication/auth_token_provider.h"
#include "services/server_communication/exceptions.h"
#include "services/server_communication/wire_errors.h"
#include "utils/app_run.h"
#include "utils/background_jobs.h"
#include "utils/detached.h"
#include "utils/time_source.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <coroutine>
#include <mutex>
#include <thread>

// One waiter on a result of the queue (the first attempt of a write, or the queue going idle).
// It is resumed from the event loop, never from inside the queue's own bookkeeping.
struct SyncQueue::Ticket {
    bool settled = false;
    std::optional<Json> answer;
    std::coroutine_handle<> waiter;

    void settle(std::optional<Json> value)
    {
        if (settled) return;
        settled = true;
        answer = std::move(value);
        if (waiter) {
            std::coroutine_handle<> handle = waiter;
            waiter = {};
            if (QCoreApplication *app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(app, [handle] { handle.resume(); }, Qt::QueuedConnection);
            }
        }
    }
};

namespace {

struct TicketAwaiter {
    std::shared_ptr<void> keep;
    bool *settled;
    std::coroutine_handle<> *waiter;
    std::optional<Json> *answer;
    bool await_ready() const noexcept { return *settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { *waiter = handle; }
    std::optional<Json> await_resume() { return *answer; }
};

bool isDelete(const QString &kind)
{
    return kind.endsWith(QLatin1String(".delete")) || kind.endsWith(QLatin1String(".remove"));
}

} // namespace

// The thread that owns the queue's database connection. Jobs run one after the other in the
// order they were handed in, so the file takes the changes in the order the queue made them.
class SyncQueue::Disk {
public:
    Disk() : m_thread([this] { run(); }) {}
    // Runs every job still waiting, then ends the thread.
    ~Disk()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Disk(const Disk &) = delete;
    Disk &operator=(const Disk &) = delete;

    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            background_jobs::added(); // before the thread can take it
            m_jobs.push_back(std::move(job));
            ++m_posted;
        }
        m_wake.notify_all();
    }
    // Blocks until every job handed in so far has run.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        const std::uint64_t target = m_posted;
        m_ran.wait(lock, [&] { return m_done >= target; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) return;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr; // what it holds goes on this thread, before the wait counts it done
            // A job that answers the queue has posted that answer to the event loop by now.
            background_jobs::finished();
            lock.lock();
            ++m_done;
            m_ran.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_ran;
    std::deque<std::function<void()>> m_jobs;
    std::uint64_t m_posted = 0;
    std::uint64_t m_done = 0;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts once the rest is ready
};

namespace {

// Where the file was deleted (or replaced) under the open connection: a new one is written at its
// path with what the old one still holds.
void keepFileThere(SyncQueueStore &store)
{
    if (store.fileStillThere()) return;
    std::vector<StoredWrite> held;
    try {
        held = store.loadAll(); // the connection still reads the file that is gone
    } catch (const SyncQueueStoreError &error) {
        qWarning().noquote() << "[SYNC] the writes of the sync queue's lost file cannot be read:" << error.what();
    }
    store.recreate(held);
    qWarning().noquote() << "[SYNC] the sync queue's file was gone; written again with" << held.size() << "writes";
}

} // namespace

SyncQueue::SyncQueue(std::unique_ptr<SyncQueueStore> store, std::shared_ptr<SyncWriteSender> sender,
                     AuthTokenProvider *session, QObject *parent)
    : QObject(parent), m_path(store->path()), m_store(std::move(store)), m_disk(std::make_unique<Disk>()),
      m_sender(std::move(sender)), m_session(session)
{
    std::vector<StoredWrite> loaded;
    std::exception_ptr failure;
    m_disk->post([&, store = m_store.get()] {
        try {
            m_adoptedAtStart = store->adoptSetAside();
        } catch (const SyncQueueStoreError &error) {
            qWarning().noquote() << "[SYNC] the sync queues set aside are left for the next start:" << error.what();
        }
        try {
            loaded = store->loadAll();
            return;
        } catch (const SyncQueueStoreError &error) {
            if (!store->durable()) {
                failure = std::current_exception();
                return;
            }
            qWarning().noquote() << "[SYNC] the sync queue's file cannot be opened for writing:" << error.what();
        }
        // Only a file that is not a queue is refused. One the disk does not let the store open
        // (full, or a folder that refuses writes) stays: its writes are read without writing.
        try {
            loaded = SyncQueueStore::readWithoutWriting(store->path());
            m_fileAtStart = FileAtStart::ReadOnly;
        } catch (const SyncQueueUnreadable &) {
            failure = std::current_exception();
        } catch (const SyncQueueStoreError &error) {
            qWarning().noquote() << "[SYNC] the sync queue's file stays for the next start:" << error.what();
            m_fileAtStart = FileAtStart::Unread;
        }
    });
    m_disk->wait();
    if (failure) {
        closeDisk();
        std::rethrow_exception(failure);
    }
    // The user is told as the queue opens (openAt's notice), not again at the first write.
    m_storageFailureTold = m_fileAtStart != FileAtStart::Writable;
    if (!loaded.empty()) m_nextSeq = loaded.back().seq + 1;
    for (StoredWrite &write : loaded) {
        Entry entry;
        entry.row = write.seq;
        entry.needsCheck = write.maySent && !m_sender->repeatable(write.kind);
        const qint64 seq = write.seq;
        const QString key = write.recordKey;
        entry.write = std::move(write);
        m_entries.emplace(seq, std::move(entry));
        std::deque<qint64> &chain = m_chains[key];
        chain.push_back(seq);
        if (chain.size() == 1) makeReady(key);
    }
    // A file deleted while the queue runs is noticed within a few seconds and written again.
    m_fileCheck = new QTimer(this);
    connect(m_fileCheck, &QTimer::timeout, this, &SyncQueue::checkFile);
    m_fileCheck->start(std::chrono::seconds(5));
    schedulePump();
}

SyncQueue::Opened SyncQueue::openAt(const QString &path, std::shared_ptr<SyncWriteSender> sender, AuthTokenProvider *session)
{
    Opened opened;
    try {
        opened.queue = std::make_shared<SyncQueue>(std::make_unique<SyncQueueStore>(path), sender, session);
        opened.adopted = opened.queue->adoptedAtStart();
        switch (opened.queue->fileAtStart()) {
        case FileAtStart::Writable: break;
        case FileAtStart::ReadOnly: opened.notice = Notice::ReadOnly; break;
        case FileAtStart::Unread: opened.notice = Notice::NotKept; break;
        }
        return opened;
    } catch (const SyncQueueUnreadable &error) {
        qWarning().noquote() << "[SYNC] the queue of background writes cannot be read:" << error.what();
        const QString aside = SyncQueueStore::setAside(path);
        if (!aside.isEmpty()) {
            // Offered again at the next start, in case it can be read then.
            qWarning().noquote() << "[SYNC] the unreadable queue was moved to" << aside;
            try {
                opened.queue = std::make_shared<SyncQueue>(std::make_unique<SyncQueueStore>(path), sender, session);
                opened.notice = opened.queue->fileAtStart() == FileAtStart::Writable ? Notice::SetAside : Notice::NotKept;
                return opened;
            } catch (const std::exception &error) {
                qWarning().noquote() << "[SYNC] a new queue cannot be made either:" << error.what();
            }
        }
    } catch (const std::exception &error) {
        // The folder cannot be made, say: whatever file there is stays as it is.
        qWarning().noquote() << "[SYNC] the queue of background writes cannot be opened:" << error.what();
    }
    opened.notice = Notice::NotKept;
    opened.queue = std::make_shared<SyncQueue>(SyncQueueStore::inMemory(path), std::move(sender), session);
    return opened;
}

SyncQueue::~SyncQueue()
{
    if (QCoreApplication::instance()) removeAnswered(); // else the rows go out again at the next start
    if (!m_unrecorded.empty() && QCoreApplication::instance()) {
        // A last try to keep the writes still held for the next start.
        m_disk->post([store = m_store.get(), held = heldWrites(), rows = m_heldRows] {
            std::vector<StoredWrite> missing;
            for (const HeldWrite &write : held) {
                if (!rows->count(write->seq)) missing.push_back(*write);
            }
            try {
                store->appendAll(missing);
            } catch (const std::exception &error) {
                qWarning().noquote() << "[SYNC]" << missing.size() << "unsent writes could not be kept:" << error.what();
            }
        });
    }
    m_alive = false;
    *m_life = false;
    for (auto &[seq, entry] : m_entries) settleTicket(entry, std::nullopt);
    for (const std::shared_ptr<Ticket> &waiter : m_idleWaiters) waiter->settle(std::nullopt);
    closeDisk(); // what was handed to the file is written first
}

void SyncQueue::closeDisk()
{
    if (!m_disk) return;
    SyncQueueStore *store = m_store.release();
    m_disk->post([store] { delete store; }); // the connection closes on the thread that opened it
    m_disk.reset();
}

void SyncQueue::waitForDisk()
{
    m_disk->wait();
}

void SyncQueue::onDisk(std::function<void(SyncQueueStore &)> job, std::function<void(const QString &)> then)
{
    m_disk->post([store = m_store.get(), job = std::move(job), then = std::move(then), life = m_life] {
        QString error;
        try {
            job(*store);
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
        if (!then) {
            if (!error.isEmpty()) qWarning().noquote() << "[SYNC]" << error;
            return;
        }
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [life, then, error] {
                if (*life) then(error);
            }, Qt::QueuedConnection);
        }
    });
}

QCoro::Task<QString> SyncQueue::awaitDisk(std::function<void(SyncQueueStore &)> job)
{
    auto ticket = std::make_shared<Ticket>();
    auto error = std::make_shared<QString>();
    m_disk->post([store = m_store.get(), job = std::move(job), ticket, error] {
        QString text;
        try {
            job(*store);
        } catch (const std::exception &failure) {
            text = QString::fromUtf8(failure.what());
        }
        // Settled also when the queue is gone, so that the waiting coroutine ends.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [ticket, error, text] {
                *error = text;
                ticket->settle(Json());
            }, Qt::QueuedConnection);
        }
    });
    TicketAwaiter awaiter{ticket, &ticket->settled, &ticket->waiter, &ticket->answer}; // named: see send()
    co_await awaiter;
    co_return *error;
}

std::chrono::milliseconds SyncQueue::retryWait(int attempts) const
{
    std::chrono::milliseconds wait = firstRetryWait;
    for (int i = 1; i < attempts && wait < maxRetryWait; ++i) wait *= 2;
    return std::min(wait, maxRetryWait);
}

qint64 SyncQueue::enqueue(Write write, Hooks hooks)
{
    QString team;
    if (write.teamId) {
        team = *write.teamId;
    } else {
        AuthTokenProvider *session = m_session ? m_session : AuthTokenProvider::instance();
        if (session) team = session->activeTeamId().value_or(QString());
    }
    if (team.isNull()) team = QStringLiteral(""); // "" is "no team", as the file keeps it
    const std::int64_t now = TimeSource::instance().wallMicros();
    const qint64 seq = m_nextSeq++;
    auto row = std::make_shared<qint64>(0);
    // Writes the disk refused before are recorded first, in the same transaction, so the file
    // keeps the order in which the writes were made.
    auto heldRecords = std::make_shared<std::vector<HeldRecord>>();
    onDisk([row, kind = write.kind, key = write.recordKey, team, payload = write.payload, now, held = heldWrites(),
            heldRecords, heldRows = m_heldRows](SyncQueueStore &store) {
        keepFileThere(store);
        if (held.empty()) {
            *row = store.append(kind, key, team, payload, now);
            return;
        }
        std::vector<StoredWrite> writes;
        for (const HeldWrite &write : held) {
            if (!heldRows->count(write->seq)) writes.push_back(*write);
        }
        StoredWrite fresh;
        fresh.kind = kind;
        fresh.recordKey = key;
        fresh.teamId = team;
        fresh.payload = payload;
        fresh.createdMicros = now;
        writes.push_back(std::move(fresh));
        const std::vector<qint64> rows = store.appendAll(writes);
        for (std::size_t i = 0; i + 1 < writes.size(); ++i) (*heldRows)[writes[i].seq] = rows[i];
        *row = rows.back();
        for (const HeldWrite &write : held) heldRecords->push_back({write, heldRows->at(write->seq)});
    }, [this, seq, row, heldRecords](const QString &error) {
        noteRecorded(seq, *row, error);
        if (error.isEmpty()) noteHeldRecorded(*heldRecords);
    });
    ++m_recording;
    Entry entry;
    entry.recording = true;
    entry.write.seq = seq;
    entry.write.kind = std::move(write.kind);
    entry.write.recordKey = std::move(write.recordKey);
    entry.write.teamId = team;
    entry.write.payload = std::move(write.payload);
    entry.write.createdMicros = now;
    entry.hooks = std::move(hooks);
    const QString key = entry.write.recordKey;
    m_entries.emplace(seq, std::move(entry));
    m_chains[key].push_back(seq); // it is made ready once it is recorded
    return seq;
}

void SyncQueue::noteRecorded(qint64 seq, qint64 row, const QString &error)
{
    --m_recording;
    if (error.isEmpty()) {
        m_storageFailureTold = false;
    } else {
        // The disk failed: the write still goes out, from memory, and is recorded once the disk
        // takes a record again.
        noteStorageFailure(error);
    }
    auto it = m_entries.find(seq);
    if (it != m_entries.end()) {
        it->second.recording = false;
        it->second.recorded = error.isEmpty();
        it->second.row = row;
        if (!error.isEmpty()) m_unrecorded.emplace(seq, std::make_shared<const StoredWrite>(it->second.write));
        const std::deque<qint64> &chain = m_chains[it->second.write.recordKey];
        if (!chain.empty() && chain.front() == seq) makeReady(it->second.write.recordKey);
    }
    schedulePump();
    noteIdle();
}

std::vector<SyncQueue::HeldWrite> SyncQueue::heldWrites() const
{
    std::vector<HeldWrite> held;
    held.reserve(m_unrecorded.size());
    for (const auto &[seq, write] : m_unrecorded) held.push_back(write); // in the order they were made
    return held;
}

void SyncQueue::noteHeldRecorded(const std::vector<HeldRecord> &records)
{
    if (records.empty()) return;
    std::vector<qint64> applied;
    for (const HeldRecord &record : records) {
        const qint64 seq = record.write->seq;
        applied.push_back(seq);
        auto it = m_entries.find(seq);
        if (it == m_entries.end()) {
            // Answered (or dropped) while its record was on the way: the row goes again.
            m_answered.push_back(record.row);
            if (!m_removalScheduled) {
                m_removalScheduled = true;
                QMetaObject::invokeMethod(this, [this] { removeAnswered(); }, Qt::QueuedConnection);
            }
            continue;
        }
        Entry &entry = it->second;
        if (entry.recorded) continue; // an earlier job's answer told it already
        entry.recorded = true;
        entry.row = record.row;
        m_unrecorded.erase(seq);
        if (entry.write.attempts != record.write->attempts || entry.write.maySent != record.write->maySent) {
            onDisk([row = record.row, attempts = entry.write.attempts, maySent = entry.write.maySent](SyncQueueStore &store) {
                store.setAttempt(row, attempts, maySent);
            });
        }
    }
    // Later jobs are handed the writes still held only: what the disk's thread kept for these
    // goes.
    onDisk([heldRows = m_heldRows, applied](SyncQueueStore &) {
        for (qint64 seq : applied) heldRows->erase(seq);
    });
}

void SyncQueue::recordHeld()
{
    if (m_unrecorded.empty() || m_heldRecordPending || !m_alive) return;
    m_heldRecordPending = true;
    auto heldRecords = std::make_shared<std::vector<HeldRecord>>();
    onDisk([held = heldWrites(), heldRecords, heldRows = m_heldRows](SyncQueueStore &store) {
        keepFileThere(store);
        std::vector<StoredWrite> writes;
        for (const HeldWrite &write : held) {
            if (!heldRows->count(write->seq)) writes.push_back(*write);
        }
        const std::vector<qint64> rows = store.appendAll(writes);
        for (std::size_t i = 0; i < writes.size(); ++i) (*heldRows)[writes[i].seq] = rows[i];
        for (const HeldWrite &write : held) heldRecords->push_back({write, heldRows->at(write->seq)});
    }, [this, heldRecords](const QString &error) {
        m_heldRecordPending = false;
        if (!error.isEmpty()) return; // told when it first failed; tried again later
        m_storageFailureTold = false;
        noteHeldRecorded(*heldRecords);
    });
}

QCoro::Task<std::optional<Json>> SyncQueue::send(Write write, Hooks hooks)
{
    auto ticket = std::make_shared<Ticket>();
    const qint64 seq = enqueue(std::move(write), std::move(hooks));
    if (auto it = m_entries.find(seq); it != m_entries.end()) it->second.ticket = ticket;
    else ticket->settle(std::nullopt);
    // A named awaiter: g++ 12 can release a temporary inside a co_await expression twice, and
    // this one holds the ticket.
    TicketAwaiter awaiter{ticket, &ticket->settled, &ticket->waiter, &ticket->answer};
    co_return co_await awaiter;
}

QCoro::Task<void> SyncQueue::flush()
{
    pump(); // what is due starts now, so "nothing due" below means nothing will start by itself
    if (!due()) co_return;
    auto ticket = std::make_shared<Ticket>();
    m_idleWaiters.push_back(ticket);
    TicketAwaiter awaiter{ticket, &ticket->settled, &ticket->waiter, &ticket->answer}; // named: see send()
    co_await awaiter;
}

void SyncQueue::resume()
{
    m_waitingForSignIn = false;
    schedulePump();
}

void SyncQueue::retryNow()
{
    for (auto &[seq, entry] : m_entries) {
        if (!entry.waiting) continue;
        entry.waiting = false;
        ++entry.waitGeneration;
        makeReady(entry.write.recordKey);
    }
    schedulePump();
}

bool SyncQueue::blocked() const
{
    return m_waitingForSignIn || (maySend && !maySend());
}

bool SyncQueue::due() const
{
    return m_inFlight > 0 || m_recording > 0 || (!m_ready.empty() && !blocked());
}

void SyncQueue::makeReady(const QString &key)
{
    if (m_readySet.insert(key).second) m_ready.push_back(key);
}

void SyncQueue::schedulePump()
{
    if (m_pumpScheduled || !m_alive) return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
}

void SyncQueue::pump()
{
    m_pumpScheduled = false;
    if (!m_alive) return;
    if (!blocked()) {
        while (m_inFlight < maxInFlight && !m_ready.empty()) {
            const QString key = m_ready.front();
            m_ready.pop_front();
            m_readySet.erase(key);
            auto chain = m_chains.find(key);
            if (chain == m_chains.end() || chain->second.empty()) continue;
            const qint64 seq = chain->second.front();
            Entry &entry = m_entries.at(seq);
            if (entry.inFlight || entry.waiting || entry.recording) continue;
            entry.inFlight = true;
            ++m_inFlight;
            spawnDetached(dispatch(seq));
        }
    }
    noteIdle();
}

void SyncQueue::noteIdle()
{
    if (due() || m_idleWaiters.empty()) return;
    std::vector<std::shared_ptr<Ticket>> waiters;
    waiters.swap(m_idleWaiters);
    for (const std::shared_ptr<Ticket> &waiter : waiters) waiter->settle(std::nullopt);
}

QCoro::Task<void> SyncQueue::dispatch(qint64 seq)
{
    const std::shared_ptr<bool> life = m_life;
    const std::shared_ptr<SyncWriteSender> sender = m_sender;
    StoredWrite write = m_entries.at(seq).write;
    try {
        if (m_entries.at(seq).needsCheck) {
            std::optional<Json> applied;
            try {
                auto check = sender->findApplied(write);
                applied = co_await std::move(check);
            } catch (const SyncWriteUncheckable &) {
                if (!*life) co_return;
                // It may or may not have reached the backend, and a repeat is not harmless.
                qWarning().noquote() << "[SYNC] a write whose outcome is unknown is not sent again:" << write.kind;
                finish(seq, Result::Dropped, {}, QString(), false);
                co_return;
            }
            if (!*life) co_return;
            if (applied) {
                finish(seq, Result::Sent, *applied, QString(), true);
                co_return;
            }
            m_entries.at(seq).needsCheck = false;
        }
        const bool earlierMayHaveReached = write.maySent;
        if (!write.maySent) {
            // On disk only where a restart needs it: a write that must be checked before a
            // repeat, and a delete (whose repeat may find the record gone). When the disk does
            // not take the mark, the write is not sent now: it waits for its retry.
            if (m_entries.at(seq).recorded && (!sender->repeatable(write.kind) || isDelete(write.kind))) {
                auto mark = awaitDisk([row = m_entries.at(seq).row, attempts = write.attempts](SyncQueueStore &store) {
                    store.setAttempt(row, attempts, true);
                });
                const QString error = co_await std::move(mark);
                if (!*life) co_return;
                if (!error.isEmpty()) {
                    noteStorageFailure(error);
                    finish(seq, Result::Retry, {}, QString(), true);
                    co_return;
                }
            }
            write.maySent = true;
            m_entries.at(seq).write.maySent = true;
        }
        m_entries.at(seq).earlierMayHaveReached = earlierMayHaveReached;
        auto request = sender->send(write);
        const Json answer = co_await std::move(request);
        if (!*life || app_run::closing()) co_return; // cut off by the close: the row stays as it is
        finish(seq, Result::Sent, answer, QString(), true);
    } catch (...) {
        if (!*life || app_run::closing()) co_return;
        QString text;
        const Result result = classify(m_entries.at(seq), std::current_exception(), &text);
        finish(seq, result, {}, text, true);
    }
}

SyncQueue::Result SyncQueue::classify(Entry &entry, std::exception_ptr failure, QString *text)
{
    const QString &kind = entry.write.kind;
    try {
        std::rethrow_exception(failure);
    } catch (const UnauthorizedException &) {
        entry.write.maySent = false;
        return Result::SignIn;
    } catch (const NotFoundException &) {
        // A record already gone is what a delete wants, when an earlier attempt may have done it.
        if (isDelete(kind) && entry.earlierMayHaveReached) return Result::Sent;
        *text = userErrorText(failure);
        return Result::Dropped;
    } catch (const ServerException &) {
        entry.write.maySent = false;
        return Result::Retry;
    } catch (const HttpException &error) {
        const int status = error.statusCode();
        if (status == 408 || status == 429 || status >= 500) {
            entry.write.maySent = false;
            return Result::Retry;
        }
        *text = userErrorText(failure);
        return Result::Dropped;
    } catch (const BackendException &) {
        *text = userErrorText(failure);
        return Result::Dropped;
    } catch (const NetworkException &error) {
        if (error.beforeConnection()) {
            entry.write.maySent = false;
        } else if (!m_sender->repeatable(kind)) {
            entry.needsCheck = true;
        }
        return Result::Retry;
    } catch (const WireFormatError &) {
        return Result::Sent; // a success status whose body could not be read: the backend took it
    } catch (const WireTypeError &) {
        return Result::Sent;
    } catch (...) {
        *text = userErrorText(failure);
        return Result::Dropped;
    }
}

void SyncQueue::finish(qint64 seq, Result result, const Json &answer, const QString &text, bool wasInFlight)
{
    auto it = m_entries.find(seq);
    if (it == m_entries.end()) return;
    Entry &entry = it->second;
    if (wasInFlight && entry.inFlight) {
        entry.inFlight = false;
        --m_inFlight;
    }
    const QString key = entry.write.recordKey;
    const bool recorded = entry.recorded;
    const qint64 row = entry.row;

    auto leave = [&] {
        if (recorded) {
            m_answered.push_back(row);
            if (!m_removalScheduled) {
                m_removalScheduled = true;
                QMetaObject::invokeMethod(this, [this] { removeAnswered(); }, Qt::QueuedConnection);
            }
        }
        Hooks hooks = std::move(entry.hooks);
        std::shared_ptr<Ticket> ticket = std::move(entry.ticket);
        StoredWrite write = std::move(entry.write);
        m_entries.erase(it);
        m_unrecorded.erase(seq);
        auto chain = m_chains.find(key);
        if (chain != m_chains.end()) {
            if (!chain->second.empty() && chain->second.front() == seq) chain->second.pop_front();
            if (chain->second.empty()) m_chains.erase(chain);
            else makeReady(key);
        }
        if (result == Result::Sent) {
            keepForLoads(write);
            if (ticket) ticket->settle(answer);
            if (hooks.sent) {
                try {
                    hooks.sent(answer);
                } catch (...) {
                    reportDetachedError(std::current_exception());
                }
            }
        } else {
            if (ticket) ticket->settle(std::nullopt);
            if (!text.isEmpty()) {
                if (hooks.dropped) hooks.dropped(text);
                else if (onFinalFailure) onFinalFailure(write, text);
            }
        }
    };

    switch (result) {
    case Result::Sent:
    case Result::Dropped:
        leave();
        break;
    case Result::Retry:
        ++entry.write.attempts;
        if (recorded) {
            onDisk([row, attempts = entry.write.attempts, maySent = entry.write.maySent](SyncQueueStore &store) {
                store.setAttempt(row, attempts, maySent);
            });
        }
        settleTicket(entry, std::nullopt);
        waitAndRetry(seq);
        checkStalled();
        break;
    case Result::SignIn:
        m_waitingForSignIn = true;
        settleTicket(entry, std::nullopt);
        makeReady(key);
        checkStalled();
        break;
    }
    if (m_entries.empty() && m_stallNoticed) {
        m_stallNoticed = false;
        emit drained();
    }
    schedulePump();
    noteIdle();
}

void SyncQueue::removeAnswered()
{
    m_removalScheduled = false;
    if (m_answered.empty()) return;
    std::vector<qint64> seqs;
    seqs.swap(m_answered);
    onDisk([seqs](SyncQueueStore &store) { store.remove(seqs); }, [this, seqs](const QString &error) {
        if (error.isEmpty()) {
            m_removalFailureLogged = false;
            return;
        }
        // Kept for the next removal (tried again every few seconds): a row left behind would be
        // sent again at the next start.
        if (!m_removalFailureLogged) qWarning().noquote() << "[SYNC]" << error;
        m_removalFailureLogged = true;
        m_answered.insert(m_answered.begin(), seqs.begin(), seqs.end());
    });
}

void SyncQueue::noteStorageFailure(const QString &text)
{
    qWarning().noquote() << "[SYNC] the sync queue cannot write to its file:" << text;
    if (m_storageFailureTold) return;
    m_storageFailureTold = true;
    emit storageFailed(text);
}

void SyncQueue::checkFile()
{
    if (!m_alive) return;
    onDisk(keepFileThere, [this](const QString &error) {
        if (!error.isEmpty()) noteStorageFailure(error);
    });
    // What a disk that refused writes left undone is done once it takes them again.
    recordHeld();
    if (!m_answered.empty() && !m_removalScheduled) removeAnswered();
}

SyncQueue::LoadMark SyncQueue::markLoad()
{
    auto mark = std::make_shared<const std::uint64_t>(m_sentCount);
    m_loadMarks.push_back(mark);
    return mark;
}

std::vector<StoredWrite> SyncQueue::waiting(std::initializer_list<const char *> kinds, const LoadMark &since) const
{
    auto wanted = [&kinds](const StoredWrite &write) {
        for (const char *kind : kinds) {
            if (write.kind == QLatin1String(kind)) return true;
        }
        return false;
    };
    std::vector<StoredWrite> out;
    if (since) {
        for (const auto &[number, write] : m_sentDuringLoads) {
            if (number > *since && wanted(write)) out.push_back(write);
        }
    }
    for (const auto &[seq, entry] : m_entries) {
        if (wanted(entry.write)) out.push_back(entry.write);
    }
    std::stable_sort(out.begin(), out.end(), [](const StoredWrite &a, const StoredWrite &b) { return a.seq < b.seq; });
    return out;
}

void SyncQueue::keepForLoads(const StoredWrite &write)
{
    ++m_sentCount;
    // Only what a load still out may need is kept.
    std::uint64_t oldest = m_sentCount;
    std::erase_if(m_loadMarks, [&oldest](const std::weak_ptr<const std::uint64_t> &weak) {
        const LoadMark mark = weak.lock();
        if (mark) oldest = std::min(oldest, *mark);
        return !mark;
    });
    while (!m_sentDuringLoads.empty() && m_sentDuringLoads.front().first <= oldest) m_sentDuringLoads.pop_front();
    if (!m_loadMarks.empty()) m_sentDuringLoads.emplace_back(m_sentCount, write);
}

void SyncQueue::adoptHooks(qint64 seq, Hooks hooks)
{
    auto it = m_entries.find(seq);
    if (it == m_entries.end()) return;
    Hooks &held = it->second.hooks;
    if (!held.sent && !held.dropped) held = std::move(hooks);
}

void SyncQueue::settleTicket(Entry &entry, std::optional<Json> answer)
{
    if (entry.ticket) {
        entry.ticket->settle(std::move(answer));
        entry.ticket.reset();
    }
}

void SyncQueue::waitAndRetry(qint64 seq)
{
    Entry &entry = m_entries.at(seq);
    entry.waiting = true;
    const std::uint64_t generation = ++entry.waitGeneration;
    const std::chrono::milliseconds wait = retryWait(entry.write.attempts);
    spawnDetached([](QPointer<SyncQueue> self, std::shared_ptr<bool> life, qint64 seq, std::uint64_t generation,
                     std::chrono::milliseconds wait) -> QCoro::Task<void> {
        auto pause = TimeSource::instance().sleepFor(wait, self.data()); // ends with the queue
        const bool waited = co_await std::move(pause);
        if (!waited || !*life || !self) co_return;
        auto it = self->m_entries.find(seq);
        if (it == self->m_entries.end() || !it->second.waiting || it->second.waitGeneration != generation) co_return;
        it->second.waiting = false;
        self->makeReady(it->second.write.recordKey);
        self->schedulePump();
    }(QPointer<SyncQueue>(this), m_life, seq, generation, wait));
}

void SyncQueue::checkStalled()
{
    if (m_stallNoticed || m_entries.empty() || m_stallCheckPending) return;
    const std::int64_t oldest = m_entries.begin()->second.write.createdMicros; // recording order
    const std::int64_t ageMillis = (TimeSource::instance().wallMicros() - oldest) / 1000;
    if (ageMillis >= stallAfter.count()) {
        m_stallNoticed = true;
        emit stalled();
        return;
    }
    m_stallCheckPending = true;
    spawnDetached([](QPointer<SyncQueue> self, std::shared_ptr<bool> life,
                     std::chrono::milliseconds wait) -> QCoro::Task<void> {
        auto pause = TimeSource::instance().sleepFor(wait, self.data()); // ends with the queue
        const bool waited = co_await std::move(pause);
        if (!waited || !*life || !self) co_return;
        self->m_stallCheckPending = false;
        // Only writes that are still held count: a queue that moves on has nothing to tell.
        bool holding = false;
        for (const auto &[seq, entry] : self->m_entries) holding = holding || entry.waiting || entry.write.attempts > 0;
        if (holding || self->m_waitingForSignIn) self->checkStalled();
    }(QPointer<SyncQueue>(this), m_life, stallAfter - std::chrono::milliseconds(ageMillis)));
}
