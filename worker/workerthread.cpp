#include "workerthread.h"

#include <QDeadlineTimer>
#include <QThread>

TWorkerThread::TWorkerThread(uint stackSize)
    : FStackSize(stackSize) {}

TWorkerThread::~TWorkerThread() {
    Join();
}

void TWorkerThread::Start(std::function<void()> body) {
    Q_ASSERT(!FThread);
    {
        std::lock_guard lock(FLock);
        FStopping = false;
    }
    FThread.reset(QThread::create([this, body = std::move(body)] {
        std::lock_guard running(FRunning);
        body();
    }));
    if (FStackSize != 0)
        FThread->setStackSize(FStackSize);
    FThread->start();
}

void TWorkerThread::Wake() {
    FChanged.notify_all();
}

void TWorkerThread::Stop() {
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
}

bool TWorkerThread::Running() const {
    return FThread && FThread->isRunning();
}

void TWorkerThread::Join() {
    JoinUntil(std::chrono::steady_clock::time_point::max());
}

bool TWorkerThread::JoinUntil(std::chrono::steady_clock::time_point at) {
    Stop();
    if (!FThread)
        return true;
    const auto left = at - std::chrono::steady_clock::now();
    const QDeadlineTimer deadline =
        at == std::chrono::steady_clock::time_point::max()
            ? QDeadlineTimer(QDeadlineTimer::Forever)
            : QDeadlineTimer(std::chrono::ceil<std::chrono::milliseconds>(
                                 std::max(left, std::chrono::steady_clock::duration::zero())),
                             Qt::PreciseTimer);
    if (!FThread->wait(deadline))
        return false;
    std::lock_guard ended(FRunning);
    FThread.reset();
    return true;
}
