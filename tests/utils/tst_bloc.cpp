/*
 * Checks how a Bloc runs queued events and how a Cubit emits states directly. RecordingBloc logs
 * the start and end of its handler, so a test can compare order, and a Gate keeps a handler
 * suspended until the test opens it. Handlers run only once the event loop turns, so after add()
 * the tests wait with QTRY_COMPARE or qWait before they look at the log.
 */
#include "utils/bloc.h"
#include "utils/time_source.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

namespace {

// Lets a test release suspended handlers one by one.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

struct Step {
    QString name;
    Gate *gate = nullptr; // wait for it before emitting
};

class RecordingBloc : public Bloc<Step, QString> {
    Q_OBJECT
public:
    using Bloc::Bloc;
    QStringList log;

protected:
    QCoro::Task<void> handle(Step step) override
    {
        // Taken before the first co_await and kept in the coroutine's frame, so it can still be
        // asked once the bloc itself is gone.
        auto alive = guard();
        log << "start " + step.name;
        if (step.gate) {
            auto waiting = qCoro(step.gate, &Gate::opened);
            co_await std::move(waiting);
            // Must come before log is touched, which is a member of a possibly deleted bloc. The
            // close test expects no "end slow", so a closed bloc that still exists must stop here
            // too.
            if (!alive)
                co_return;
        }
        log << "end " + step.name;
        emitState(step.name);
    }
};

class CounterCubit : public Cubit<int> {
    Q_OBJECT
public:
    CounterCubit() : Cubit(0) {}
    void set(int v) { emitState(v); }
};

} // namespace

class TestBloc : public QObject {
    Q_OBJECT
private slots:
    void addIsQueued()
    {
        RecordingBloc bloc(QStringLiteral("initial"));
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        bloc.add({"a"});
        bloc.add({"b"});
        QVERIFY(bloc.log.isEmpty()); // nothing runs inside add()
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(bloc.log, (QStringList{"start a", "end a", "start b", "end b"}));
        QCOMPARE(bloc.state(), QStringLiteral("b"));
    }

    void handlersInterleave()
    {
        RecordingBloc bloc(QString{});
        Gate gate;
        bloc.add({"slow", &gate});
        bloc.add({"fast"});
        QTRY_COMPARE(bloc.state(), QStringLiteral("fast"));
        // The second event starts while the first is suspended, so a handler must not rely on
        // earlier ones having finished.
        QCOMPARE(bloc.log, (QStringList{"start slow", "start fast", "end fast"}));
        gate.open();
        QTRY_COMPARE(bloc.state(), QStringLiteral("slow"));
    }

    void closeWhileSuspendedDropsLaterStates()
    {
        RecordingBloc bloc(QStringLiteral("initial"));
        Gate gate;
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        QSignalSpy closed(&bloc, &BlocBase::closed);
        bloc.add({"slow", &gate});
        // Makes sure the handler is waiting at the gate; closing earlier would test an event that
        // never started.
        QTRY_COMPARE(bloc.log.size(), 1);
        bloc.close();
        bloc.close(); // twice is fine
        QCOMPARE(closed.count(), 1);
        gate.open();
        bloc.add({"after"});
        QTest::qWait(20);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(bloc.state(), QStringLiteral("initial"));
        QCOMPARE(bloc.log, QStringList{"start slow"});
    }

    void destroyedWhileSuspended()
    {
        auto *bloc = new RecordingBloc(QString{});
        Gate gate;
        bloc->add({"slow", &gate});
        QTRY_COMPARE(bloc->log.size(), 1);
        delete bloc;
        gate.open(); // the handler resumes, sees the bloc gone and stops
        QTest::qWait(10);
    }

    void eventsQueuedBeforeCloseNeverStart()
    {
        RecordingBloc bloc(QString{});
        bloc.add({"a"});
        bloc.close();
        QTest::qWait(20);
        QVERIFY(bloc.log.isEmpty());
    }

    void cubitEmitsEveryState()
    {
        CounterCubit cubit;
        QSignalSpy spy(&cubit, &BlocBase::stateChanged);
        cubit.set(1);
        cubit.set(1);
        // Equal states are not merged: setting 1 twice signals twice.
        QCOMPARE(spy.count(), 2);
        cubit.close();
        cubit.set(5);
        QCOMPARE(cubit.state(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBloc)
#include "tst_bloc.moc"
