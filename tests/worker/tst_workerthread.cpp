#include "workerthread.h"

#include <QElapsedTimer>
#include <QTest>

#include <pthread.h>

#include <deque>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {
// An owner as the real ones are: work in fields under the worker's lock, the
// join in its destructor before the fields go.
class TCounter {
public:
    explicit TCounter(uint stackSize = 0)
        : FWorker(stackSize) {}
    ~TCounter() { FWorker.Join(); }

    void Add(int value) {
        {
            std::lock_guard lock(FWorker.Lock());
            FWaiting.push_back(value);
        }
        FWorker.Wake();
        if (!FWorker.Started())
            FWorker.Start([this] { Run(); });
    }
    int Sum() {
        std::lock_guard lock(FWorker.Lock());
        return FSum;
    }
    std::size_t StackSize() {
        std::lock_guard lock(FWorker.Lock());
        return FStackSize;
    }
    TWorkerThread &Worker() { return FWorker; }

private:
    void Run() {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        std::size_t stackSize = 0;
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        std::unique_lock lock(FWorker.Lock());
        FStackSize = stackSize;
        while (FWorker.Wait(lock, [this] { return !FWaiting.empty(); })) {
            FSum += FWaiting.front();
            FWaiting.pop_front();
        }
    }

    std::deque<int> FWaiting;
    int FSum = 0;
    std::size_t FStackSize = 0;
    TWorkerThread FWorker;
};
} // namespace

class TTestWorkerThread : public QObject {
    Q_OBJECT

private slots:
    void WorkWakesTheWaitingThread();
    void StopEndsAWaitAtOnce_data();
    void StopEndsAWaitAtOnce();
    void WaitUntilReturnsAtItsTime();
    void GivenStackSize();
    void NeverStartedJoinsNothing();
    void StartsAgainAfterJoin();
    void JoinUntilGivesUpAtItsTime();
};

void TTestWorkerThread::WorkWakesTheWaitingThread() {
    TCounter counter;
    for (int value = 1; value <= 100; ++value) {
        counter.Add(value);
        if (value % 10 == 0)
            QTRY_COMPARE_WITH_TIMEOUT(counter.Sum(), value * (value + 1) / 2, 30000);
    }
}

void TTestWorkerThread::StopEndsAWaitAtOnce_data() {
    QTest::addColumn<bool>("untilFarAway");
    QTest::newRow("waiting for work") << false;
    QTest::newRow("waiting for a time an hour away") << true;
}

void TTestWorkerThread::StopEndsAWaitAtOnce() {
    QFETCH(bool, untilFarAway);
    TWorkerThread worker;
    std::atomic<int> waits{0};
    worker.Start([&] {
        std::unique_lock lock(worker.Lock());
        const auto never = [] {
            return false;
        };
        while (untilFarAway ? worker.WaitUntil(lock, std::chrono::steady_clock::now() + 1h, never)
                            : worker.Wait(lock, never))
            ++waits;
    });
    QTest::qWait(50);
    QElapsedTimer joining;
    joining.start();
    worker.Join();
    QCOMPARE_LT(joining.elapsed(), 5000);
    QCOMPARE(waits.load(), 0); // no wake-up without work or the stop
    QVERIFY(!worker.Started());
}

void TTestWorkerThread::WaitUntilReturnsAtItsTime() {
    TWorkerThread worker;
    std::atomic<bool> stillRunning{false};
    std::atomic<qint64> waited{-1};
    worker.Start([&] {
        std::unique_lock lock(worker.Lock());
        QElapsedTimer timer;
        timer.start();
        stillRunning =
            worker.WaitUntil(lock, std::chrono::steady_clock::now() + 100ms, [] { return false; });
        waited = timer.elapsed();
    });
    QTRY_VERIFY_WITH_TIMEOUT(waited.load() >= 0, 30000);
    QVERIFY(stillRunning.load());
    QCOMPARE_GE(waited.load(), 100);
}

void TTestWorkerThread::GivenStackSize() {
    // Above the default: a stack that the C library keeps for reuse may be larger.
    constexpr uint kStackSize = 32 * 1024 * 1024;
    TCounter counter(kStackSize);
    counter.Add(1);
    QTRY_COMPARE_WITH_TIMEOUT(counter.Sum(), 1, 30000);
    QCOMPARE_GE(counter.StackSize(), std::size_t(kStackSize));
}

void TTestWorkerThread::NeverStartedJoinsNothing() {
    TWorkerThread worker;
    QVERIFY(!worker.Started());
    worker.Join();
    QVERIFY(worker.Stopping());
}

// A stream opened again: the new thread waits for its own stop, not the last one's.
void TTestWorkerThread::StartsAgainAfterJoin() {
    TWorkerThread worker;
    std::atomic<int> ended{0};
    const auto body = [&] {
        std::unique_lock lock(worker.Lock());
        worker.Wait(lock, [] { return false; });
        ++ended;
    };
    for (int start = 1; start <= 2; ++start) {
        worker.Start(body);
        QVERIFY(!worker.Stopping());
        QTest::qWait(50);
        QCOMPARE(ended.load(), start - 1); // still waiting
        worker.Join();
        QCOMPARE(ended.load(), start);
    }
}

// A body that drains its work after the stop, as a camera's queue does: a
// join with a deadline returns by then, the thread still running, and the
// thread is still there to join once it ends.
void TTestWorkerThread::JoinUntilGivesUpAtItsTime() {
    TWorkerThread worker;
    std::atomic<bool> release{false};
    worker.Start([&] {
        while (!release.load())
            std::this_thread::sleep_for(1ms);
    });
    QVERIFY(worker.Running());
    QElapsedTimer joining;
    joining.start();
    QVERIFY(!worker.JoinUntil(std::chrono::steady_clock::now() + 100ms));
    QCOMPARE_GE(joining.elapsed(), 100);
    QCOMPARE_LT(joining.elapsed(), 5000);
    QVERIFY(worker.Running());
    QVERIFY(worker.Started());
    release = true;
    QVERIFY(worker.JoinUntil(std::chrono::steady_clock::now() + 30s));
    QVERIFY(!worker.Running());
    QVERIFY(!worker.Started());
}

QTEST_GUILESS_MAIN(TTestWorkerThread)
#include "tst_workerthread.moc"
