#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <utility>

// A single-subscription stream of events from a pool of workers to exactly one consumer.
// Events sent before the consumer listens are held and delivered in order when it listens.
// The consumer stops the run with cancel(): from then on nothing is delivered, not even the
// close. The producer closes the stream when its last worker has ended.
template <typename T>
class EventStream {
public:
    using Handler = std::function<void(const T &)>;
    using DoneHandler = std::function<void()>;

    static std::shared_ptr<EventStream> create() { return std::make_shared<EventStream>(); }

    // Subscribes the one consumer. Held events are delivered at once, in order; a stream closed
    // before this call reports its close after them. A second call is ignored.
    void listen(Handler onEvent, DoneHandler onDone = {})
    {
        if (m_listening) {
            return;
        }
        m_listening = true;
        m_onEvent = std::move(onEvent);
        m_onDone = std::move(onDone);
        while (!m_buffer.empty() && !m_cancelled) {
            T event = std::move(m_buffer.front());
            m_buffer.pop_front();
            deliver(event);
        }
        if (m_closed && !m_cancelled) {
            finish();
        }
    }

    // Sends one event (dropped after cancel or close).
    void add(T event)
    {
        if (m_cancelled || m_closed) {
            return;
        }
        if (!m_listening) {
            m_buffer.push_back(std::move(event));
            return;
        }
        deliver(event);
    }

    // Marks the end of the run. Does nothing when already closed.
    void close()
    {
        if (m_closed) {
            return;
        }
        m_closed = true;
        if (m_listening && !m_cancelled) {
            finish();
        }
    }

    // The consumer's cancellation: no further event or close is delivered.
    void cancel()
    {
        m_cancelled = true;
        m_buffer.clear();
        m_onEvent = nullptr;
        m_onDone = nullptr;
        if (auto hook = std::move(m_onCancel)) {
            m_onCancel = nullptr;
            hook();
        }
    }

    // Runs `hook` once when the consumer cancels (at once when it already has); the producer
    // uses it to abort work in progress.
    void onCancel(std::function<void()> hook)
    {
        if (m_cancelled) {
            hook();
            return;
        }
        m_onCancel = std::move(hook);
    }

    bool isCancelled() const { return m_cancelled; }
    bool isClosed() const { return m_closed; }
    // The test the workers make: the run stops when the consumer cancelled or the stream closed.
    bool isStopped() const { return m_cancelled || m_closed; }

private:
    void deliver(const T &event)
    {
        auto handler = m_onEvent; // the handler may cancel (and so reset m_onEvent) while it runs
        if (handler) {
            handler(event);
        }
    }

    void finish()
    {
        auto done = std::move(m_onDone);
        m_onDone = nullptr;
        m_onEvent = nullptr;
        if (done) {
            done();
        }
    }

    std::deque<T> m_buffer;
    Handler m_onEvent;
    DoneHandler m_onDone;
    std::function<void()> m_onCancel;
    bool m_listening = false;
    bool m_closed = false;
    bool m_cancelled = false;
};
