#pragma once

#include <condition_variable>
#include <mutex>

// One Set releases one Wait, which leaves the event unsignalled again. A Set
// with nobody waiting is kept for the next Wait; further Sets are not counted.
class TAutoResetEvent {
public:
    void Set() {
        {
            std::lock_guard lock(FMutex);
            FSignalled = true;
        }
        FChanged.notify_one();
    }

    void Wait() {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FSignalled; });
        FSignalled = false;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FSignalled = false;
};
