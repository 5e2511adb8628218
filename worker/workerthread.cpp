#include "workerthread.h"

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

void TWorkerThread::Join() {
    Stop();
    if (!FThread)
        return;
    FThread->wait();
    std::lock_guard ended(FRunning);
    FThread.reset();
}
