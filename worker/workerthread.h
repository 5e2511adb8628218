#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// A thread of an owner that waits for work or the stop. The owner keeps its
// work in fields guarded by Lock(), calls Wake() after changing them, and
// stops and joins the thread (Join) in its destructor before any field the
// thread uses goes; the thread's body loops until Stopping(). Results go back
// through a mailbox, never through this.
class TWorkerThread {
public:
    // stackSize 0: the system's default.
    explicit TWorkerThread(uint stackSize = 0);
    ~TWorkerThread(); // Join
    TWorkerThread(const TWorkerThread &) = delete;
    TWorkerThread &operator=(const TWorkerThread &) = delete;

    // Runs body on the thread, which must find every field in place; once,
    // or again after Join.
    void Start(std::function<void()> body);
    bool Started() const { return FThread != nullptr; }
    // From Start until the body has ended.
    bool Running() const;

    // Guards the owner's work and the stop.
    std::mutex &Lock() { return FLock; }
    // The owner's work changed (under Lock(), now released).
    void Wake();
    // From now on Stopping(); the waiting thread wakes.
    void Stop();
    // Stop, then waits for the body to end; what it did is then visible to
    // the caller, also to ThreadSanitizer.
    void Join();
    // As Join, but no later than at: false, and the thread still runs, when
    // the body has not ended by then.
    bool JoinUntil(std::chrono::steady_clock::time_point at);
    bool Stopping() const { return FStopping.load(); }

    // On the thread, with Lock() held in lock: waits until hasWork() or the
    // stop. False: stopping.
    template <typename THasWork> bool Wait(std::unique_lock<std::mutex> &lock, THasWork hasWork) {
        FChanged.wait(lock, [&] { return Stopping() || hasWork(); });
        return !Stopping();
    }
    // As Wait, but no later than at.
    template <typename THasWork>
    bool WaitUntil(std::unique_lock<std::mutex> &lock, std::chrono::steady_clock::time_point at,
                   THasWork hasWork) {
        FChanged.wait_until(lock, at, [&] { return Stopping() || hasWork(); });
        return !Stopping();
    }

private:
    const uint FStackSize;
    std::mutex FLock;
    std::condition_variable FChanged;   // with FLock
    std::atomic<bool> FStopping{false}; // set under FLock, so that no wait misses it
    // Held by the body throughout: QThread::wait() may return through a lock
    // that ThreadSanitizer cannot see; taking this one afterwards orders,
    // visibly, everything the thread did before the owner goes away.
    std::mutex FRunning;
    std::unique_ptr<QThread> FThread;
};
