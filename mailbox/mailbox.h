#pragma once

#include <QtGlobal>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class QThread;
class TMailboxWaker;

// How a thread hands its results to another one (usually the GUI thread). A
// producer posts into a mailbox under the mailbox's own lock and asks for a
// wake-up of the consumer's thread; however many mailboxes and posts, at most
// one wake-up event waits per consumer thread, and its delivery drains every
// mailbox that has something into that mailbox's callback, on the consumer's
// thread, until it is empty. Only the empty wake-up goes through Qt's event
// queue: what is handed over never does, so it crosses under a lock that
// ThreadSanitizer sees (Qt's own locks are out of its sight), and a busy
// producer costs one wake per turn of the consumer's loop, not one per result.
//
// The consumer's thread runs a Qt event loop; a mailbox that outlives it
// delivers nothing more.

// What a mailbox keeps between two deliveries.
enum class TMailboxKind {
    Queue,     // every item, in the order posted
    LatestOnly // only the newest: a newer post replaces the one waiting
};

// The part of a mailbox that does not depend on what it carries.
class TMailboxBase {
public:
    TMailboxBase(const TMailboxBase &) = delete;
    TMailboxBase &operator=(const TMailboxBase &) = delete;

    // Wake-up events posted so far, by every mailbox of the process.
    static std::uint64_t WakeUpsPosted();

protected:
    explicit TMailboxBase(QThread *consumer);
    ~TMailboxBase() = default;

    // After an item went in: lists this mailbox for the next delivery.
    void Notify();
    // Before the items go: unlists this mailbox and waits for a delivery
    // running on another thread; one running on this thread (the callback
    // destroying its own mailbox) delivers no more.
    void Detach();

    std::mutex FLock; // guards the items of the derived mailbox

private:
    friend class TMailboxWaker;
    // Hands over the oldest item; false when none was left.
    virtual bool DeliverOne() = 0;

    const std::shared_ptr<TMailboxWaker> FWaker;
    bool FListed = false; // under the waker's lock
};

// A mailbox of items of type T, delivered one at a time to deliver.
template <typename T> class TMailbox final : public TMailboxBase {
public:
    // deliver runs on consumer's thread, which must run a Qt event loop.
    TMailbox(TMailboxKind kind, QThread *consumer, std::function<void(T &&)> deliver)
        : TMailboxBase(consumer)
        , FKind(kind)
        , FDeliver(std::move(deliver)) {}
    ~TMailbox() { Detach(); } // drops what still waits

    // From any thread.
    void Post(T item) {
        {
            std::lock_guard lock(FLock);
            if (FKind == TMailboxKind::LatestOnly)
                FItems.clear();
            FItems.push_back(std::move(item));
        }
        Notify();
    }

private:
    bool DeliverOne() override {
        std::unique_lock lock(FLock);
        if (FItems.empty())
            return false;
        T item = std::move(FItems.front());
        FItems.pop_front();
        lock.unlock();
        // A copy, as the callback may destroy this mailbox and its own function.
        const std::function<void(T &&)> deliver = FDeliver;
        deliver(std::move(item));
        return true;
    }

    const TMailboxKind FKind;
    const std::function<void(T &&)> FDeliver;
    std::deque<T> FItems; // under FLock
};
