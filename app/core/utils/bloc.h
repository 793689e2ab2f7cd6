#pragma once

#include "utils/detached.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <utility>

// State machines behind the screens.
//
// A Cubit holds one current state and publishes every new state through stateChanged(); a new
// state is announced even when it equals the previous one. A Bloc adds events: add(event) is
// queued on the event loop, so a handler never runs inside the caller of add() and never
// re-enters another handler; each event starts its own handler task, so handlers that await
// something may interleave.
//
// close() ends the state machine: later add() calls are ignored and emitState() does nothing,
// also from handlers that are still suspended. Handlers check liveness after each co_await:
//
//     QCoro::Task<void> MyBloc::handle(Event event) {
//         auto alive = guard();
//         auto data = co_await load();
//         if (!alive) co_return;          // closed or destroyed meanwhile
//         emitState(Loaded{data});
//     }

// The non-template part: the signal and the closed flag.
class BlocBase : public QObject {
    Q_OBJECT
public:
    explicit BlocBase(QObject *parent = nullptr) : QObject(parent) {}

    bool isClosed() const { return m_closed; }

    // Ends the state machine; safe to call at any time, also more than once.
    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        emit closed();
    }

    // Tells a suspended handler whether it may still touch the state machine.
    class Guard {
    public:
        explicit Guard(BlocBase *bloc) : m_bloc(bloc) {}
        explicit operator bool() const { return m_bloc && !m_bloc->isClosed(); }

    private:
        QPointer<BlocBase> m_bloc;
    };
    Guard guard() { return Guard(this); }

signals:
    // A new state was emitted; read it with state().
    void stateChanged();
    void closed();

private:
    bool m_closed = false;
};

template <typename State>
class Cubit : public BlocBase {
public:
    explicit Cubit(State initial, QObject *parent = nullptr)
        : BlocBase(parent), m_state(std::move(initial)) {}

    const State &state() const { return m_state; }

protected:
    // Replaces the state and announces it; ignored once closed.
    void emitState(State state)
    {
        if (isClosed())
            return;
        m_state = std::move(state);
        emit stateChanged();
    }

private:
    State m_state;
};

template <typename Event, typename State>
class Bloc : public Cubit<State> {
public:
    explicit Bloc(State initial, QObject *parent = nullptr) : Cubit<State>(std::move(initial), parent) {}

    // Queues the event; its handler starts from the event loop as a task of its own.
    void add(Event event)
    {
        if (this->isClosed())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, event = std::move(event)]() mutable {
                if (this->isClosed())
                    return;
                spawnDetached(handle(std::move(event)));
            },
            Qt::QueuedConnection);
    }

protected:
    // Handles one event. Runs as its own task; check guard() after every co_await.
    virtual QCoro::Task<void> handle(Event event) = 0;
};
