#pragma once

#include "services/portfolio/sync_queue_store.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class AuthTokenProvider;

// How the queue sends the writes of one kind. The sending goes through the backend endpoint
// classes, so every request, body and path is theirs.
class SyncWriteSender {
public:
    virtual ~SyncWriteSender() = default;
    // Sends the write once; gives the answer ({} when the operation has none). Throws what the
    // endpoint throws.
    virtual QCoro::Task<Json> send(const StoredWrite &write) = 0;
    // Whether sending the write twice leaves the backend as sending it once (PUT, DELETE, a
    // create that carries its own id).
    virtual bool repeatable(const QString &kind) const = 0;
    // For a write that is not repeatable and may have reached the backend: looks on the backend
    // whether it took effect. The stored record when it did, nothing when it did not. Throws
    // when the backend cannot tell (the check is tried again later) and SyncWriteUncheckable
    // when the kind cannot be checked.
    virtual QCoro::Task<std::optional<Json>> findApplied(const StoredWrite &write) = 0;
};

// findApplied's answer for a kind that offers no check.
class SyncWriteUncheckable : public std::runtime_error {
public:
    SyncWriteUncheckable() : std::runtime_error("this write cannot be checked on the backend") {}
};

// The durable queue of background writes of one signed-in user. A write is committed to the
// database before its request goes out and leaves it only when the backend has answered it.
// The database is written from a thread of the queue's own, one change after the other in the
// order they were made, so its commits and the disk's waits never hold up the caller's thread.
//
// Order: writes with the same record key go out one after the other in the order they were
// made; writes of different keys run in parallel (at most `maxInFlight` at once).
// Failures: no answer, 408, 429 and 5xx keep the write and try it again after a growing wait
// (from the time source); 401 holds the whole queue until `resume` (a fresh sign-in); any other
// error status is final: the write is dropped and its drop hook (or `onFinalFailure`) gets the
// failure's text. A write that is not repeatable and may already have reached the backend is
// checked there before it is sent again (or dropped, when it cannot be checked).
class SyncQueue : public QObject {
    Q_OBJECT
public:
    struct Write {
        QString kind;
        QString recordKey;
        std::optional<QString> teamId; // none: the session's active team at recording
        Json payload = Json::object();
    };
    struct Hooks {
        std::function<void(const Json &answer)> sent;     // the backend took it, with its answer
        std::function<void(const QString &text)> dropped; // final failure
    };

    // `session`: the signed-in session (null: the process-wide AuthTokenProvider); its active
    // team fills writes recorded without a team. Writes of the store's files set aside earlier
    // that can be read now are taken in first. A file the disk does not let the store open
    // (full, or a folder that refuses writes) stays where it is: its writes are read without
    // writing and sent, and new writes are held in memory until the disk takes them (see
    // `fileAtStart`). Throws SyncQueueUnreadable when the file is not a queue that can be read.
    SyncQueue(std::unique_ptr<SyncQueueStore> store, std::shared_ptr<SyncWriteSender> sender,
              AuthTokenProvider *session = nullptr, QObject *parent = nullptr);
    ~SyncQueue() override;

    // How the queue's file was found when the queue opened.
    enum class FileAtStart {
        Writable,  // opened as usual
        ReadOnly,  // the disk refused writes: the file's writes were read and are sent
        Unread,    // the disk refused the file altogether: it stays, for the next start
    };
    FileAtStart fileAtStart() const { return m_fileAtStart; }
    // How many writes of files set aside earlier the queue took in as it opened.
    int adoptedAtStart() const { return m_adoptedAtStart; }

    // What the user is told about a queue opened by `openAt`.
    enum class Notice {
        None,
        SetAside,  // the file could not be read and was moved aside; a new file keeps the writes
        ReadOnly,  // the file's writes are sent, new ones are held in memory until the disk takes them
        NotKept,   // no file can be used now: writes are held in memory and sent
    };
    struct Opened {
        std::shared_ptr<SyncQueue> queue;
        Notice notice = Notice::None;
        int adopted = 0; // writes of files set aside earlier that were taken in
    };
    // Opens the queue of the file at `path`. Only a file that is not a queue that can be read is
    // moved aside (and a new one made); a disk that refuses writes leaves the file in place.
    static Opened openAt(const QString &path, std::shared_ptr<SyncWriteSender> sender, AuthTokenProvider *session = nullptr);

    // Hands the write to the queue's file (committed on the queue's thread) and lets it go out
    // from the event loop once it is recorded.
    qint64 enqueue(Write write, Hooks hooks = {});
    // enqueue, then waits for its record and its first attempt: the answer when the backend took
    // it, nothing when it is waiting for a retry or the sign-in, or was dropped.
    QCoro::Task<std::optional<Json>> send(Write write, Hooks hooks = {});
    // Completes when no write is due any more: every write was sent or dropped or is waiting
    // (for a retry, the sign-in or the check of an uncertain write).
    QCoro::Task<void> flush();
    // After a sign-in: writes held by a 401 go out again.
    void resume();
    // After a wake or a restart of the connection: writes waiting for a retry go out now.
    void retryNow();

    int pendingCount() const { return int(m_entries.size()); }
    // Blocks until every change handed to the queue's file so far is written (or failed).
    void waitForDisk();
    // Taken before a load from the backend asks: while it is held, the writes the backend takes
    // are kept for `waiting`, as the load's answer may have been made before them.
    using LoadMark = std::shared_ptr<const std::uint64_t>;
    LoadMark markLoad();
    // The writes whose kind is one of `kinds` that a load begun at `since` may not show: those
    // still waiting to go out and those the backend took after `since`, in the order they were
    // made. Its lists apply them again.
    std::vector<StoredWrite> waiting(std::initializer_list<const char *> kinds, const LoadMark &since = {}) const;
    // Whether the write is still waiting to go out.
    bool holds(qint64 seq) const { return m_entries.count(seq) > 0; }
    // Gives a waiting write that has none (one recorded before a restart) its hooks.
    void adoptHooks(qint64 seq, Hooks hooks);
    // `drained` is raised when everything went through (the user was told that writes wait).
    void tellWhenDrained() { m_stallNoticed = !m_entries.empty(); }
    bool waitingForSignIn() const { return m_waitingForSignIn; }
    const QString &databasePath() const { return m_path; }

    // Called with the text of a dropped write that has no drop hook of its own (writes recorded
    // before a restart).
    std::function<void(const StoredWrite &write, const QString &text)> onFinalFailure;
    // Whether the session may send now (the queue's own user is signed in); unset: always.
    std::function<bool()> maySend;

    // Waits before the retries: the first wait, doubled after every failure, at most the last.
    std::chrono::milliseconds firstRetryWait{2000};
    std::chrono::milliseconds maxRetryWait{std::chrono::minutes(5)};
    // Writes older than this that are still waiting raise `stalled` once.
    std::chrono::milliseconds stallAfter{std::chrono::minutes(3)};
    // Below the HTTP client's six connections to one host, so the loads of the window never
    // wait behind a long queue.
    int maxInFlight = 4;

    // The wait after the given number of failed attempts.
    std::chrono::milliseconds retryWait(int attempts) const;

signals:
    // Some writes have waited longer than `stallAfter` (once, until the queue drains).
    void stalled();
    // Everything went through after a `stalled`.
    void drained();
    // The queue has nothing due (what `flush` waits for).
    void idle();
    // Writes cannot be kept on disk (a full disk, a failing file): they are held in memory and
    // sent, and the queue goes on trying the disk. Once until the disk takes a write again.
    void storageFailed(const QString &text);

private:
    struct Ticket;
    class Disk;
    struct Entry {
        StoredWrite write;
        Hooks hooks;
        bool recording = false;        // its record is not written yet: it does not go out before
        bool recorded = true;          // kept in the file (else sent from memory only)
        qint64 row = 0;                // its sequence number in the file, once recorded
        bool inFlight = false;
        bool waiting = false;          // waiting for a retry
        bool needsCheck = false;       // uncertain and not repeatable: check before sending
        bool earlierMayHaveReached = false; // when the current attempt started
        std::uint64_t waitGeneration = 0;
        std::shared_ptr<Ticket> ticket;
    };
    enum class Result { Sent, Retry, SignIn, Dropped };

    void schedulePump();
    void pump();
    void makeReady(const QString &key);
    QCoro::Task<void> dispatch(qint64 seq);
    Result classify(Entry &entry, std::exception_ptr failure, QString *text);
    void finish(qint64 seq, Result result, const Json &answer, const QString &text, bool wasInFlight);
    void waitAndRetry(qint64 seq);
    void checkStalled();
    void settleTicket(Entry &entry, std::optional<Json> answer);
    bool due() const;
    bool blocked() const;
    void noteIdle();
    void removeAnswered();
    void noteStorageFailure(const QString &text);
    void checkFile();
    void noteRecorded(qint64 seq, qint64 row, const QString &error);
    // Held writes (not recorded when they were made, as the disk refused) recorded since.
    using HeldWrite = std::shared_ptr<const StoredWrite>; // as it was when the disk refused it
    struct HeldRecord {
        HeldWrite write;
        qint64 row = 0;
    };
    std::vector<HeldWrite> heldWrites() const;
    void noteHeldRecorded(const std::vector<HeldRecord> &records);
    // Records the held writes, when the disk takes them now (tried every few seconds).
    void recordHeld();
    void keepForLoads(const StoredWrite &write);
    // Runs `job` with the store on the queue's thread; `then` gets the job's error text ("" when
    // it went through) back on this thread, while the queue lives.
    void onDisk(std::function<void(SyncQueueStore &)> job, std::function<void(const QString &error)> then = {});
    // onDisk, awaited: the job's error text.
    QCoro::Task<QString> awaitDisk(std::function<void(SyncQueueStore &)> job);
    void closeDisk();

    QString m_path;
    std::unique_ptr<SyncQueueStore> m_store; // used on m_disk's thread only
    std::unique_ptr<Disk> m_disk;
    std::shared_ptr<SyncWriteSender> m_sender;
    AuthTokenProvider *m_session;
    std::map<qint64, Entry> m_entries;
    std::unordered_map<QString, std::deque<qint64>> m_chains;
    std::vector<std::shared_ptr<Ticket>> m_idleWaiters;
    qint64 m_nextSeq = 1; // the order of the writes held (a file shared with another queue numbers its own)
    int m_recording = 0; // writes whose record is not written yet
    // Writes the disk refused to record, held in memory; recorded first, in order, when it
    // takes a record again.
    std::map<qint64, HeldWrite> m_unrecorded;
    // Used on the disk's thread only: where the held writes went in the file, by sequence number
    // (so a write held by two jobs is recorded once).
    std::shared_ptr<std::map<qint64, qint64>> m_heldRows = std::make_shared<std::map<qint64, qint64>>();
    bool m_heldRecordPending = false;
    bool m_removalFailureLogged = false;
    FileAtStart m_fileAtStart = FileAtStart::Writable;
    int m_adoptedAtStart = 0;
    std::deque<QString> m_ready;
    std::unordered_set<QString> m_readySet;
    int m_inFlight = 0;
    // Answered writes whose rows are removed together, from the event loop (a crash before that
    // sends them again, as a crash before the answer would).
    std::vector<qint64> m_answered;
    // Writes the backend took while loads were out (numbered by `m_sentCount`), for their marks.
    std::deque<std::pair<std::uint64_t, StoredWrite>> m_sentDuringLoads;
    std::vector<std::weak_ptr<const std::uint64_t>> m_loadMarks;
    std::uint64_t m_sentCount = 0;
    bool m_removalScheduled = false;
    bool m_pumpScheduled = false;
    bool m_waitingForSignIn = false;
    bool m_stallNoticed = false;
    bool m_stallCheckPending = false;
    bool m_storageFailureTold = false;
    class QTimer *m_fileCheck = nullptr;
    bool m_alive = true;
    std::shared_ptr<bool> m_life = std::make_shared<bool>(true);
};
