#include "mailbox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <map>

namespace {
std::atomic<std::uint64_t> WakeUps{0};

const QEvent::Type kWakeUp = static_cast<QEvent::Type>(QEvent::registerEventType());
} // namespace

// One per consumer thread, living in it: receives the wake-ups and drains.
class TMailboxWaker : public QObject {
public:
    void List(TMailboxBase &mailbox) {
        {
            std::lock_guard lock(FLock);
            if (!mailbox.FListed) {
                mailbox.FListed = true;
                FReady.push_back(&mailbox);
            }
            if (FWakePending)
                return;
            FWakePending = true;
        }
        WakeUps.fetch_add(1, std::memory_order_relaxed);
        QCoreApplication::postEvent(this, new QEvent(kWakeUp));
    }

    void Unlist(TMailboxBase &mailbox) {
        std::unique_lock lock(FLock);
        if (mailbox.FListed)
            std::erase(FReady, &mailbox);
        mailbox.FListed = false;
        for (TDelivery *delivery = FDeliveries; delivery; delivery = delivery->Outer)
            if (delivery->Mailbox == &mailbox)
                delivery->Gone = true;
        // On this thread the delivery is further up the stack and ends as it
        // returns; on another one, it is waited for.
        if (QThread::currentThread() == thread())
            return;
        FDelivered.wait(lock, [this, &mailbox] {
            for (const TDelivery *delivery = FDeliveries; delivery; delivery = delivery->Outer)
                if (delivery->Mailbox == &mailbox)
                    return false;
            return true;
        });
    }

protected:
    bool event(QEvent *event) override {
        if (event->type() != kWakeUp)
            return QObject::event(event);
        Drain();
        return true;
    }

private:
    // A mailbox being drained, on the stack of this thread; a callback that
    // runs a nested event loop nests another one.
    struct TDelivery {
        TMailboxBase *Mailbox;
        TDelivery *Outer;
        bool Gone = false; // the mailbox is being destroyed: no more items
    };

    void Drain() {
        std::unique_lock lock(FLock);
        // Cleared first: a callback running a nested event loop (a dialog) gets
        // the wake-ups of the posts it waits for.
        FWakePending = false;
        while (!FReady.empty()) {
            TDelivery delivery{FReady.front(), FDeliveries};
            FReady.pop_front();
            delivery.Mailbox->FListed = false;
            FDeliveries = &delivery;
            lock.unlock();
            bool more = true;
            while (more) {
                more = delivery.Mailbox->DeliverOne();
                lock.lock();
                more = more && !delivery.Gone;
                if (more)
                    lock.unlock();
            }
            FDeliveries = delivery.Outer;
            FDelivered.notify_all();
        }
    }

    std::mutex FLock; // guards every field, and each mailbox's FListed
    std::condition_variable FDelivered;
    std::deque<TMailboxBase *> FReady;
    TDelivery *FDeliveries = nullptr; // innermost first
    bool FWakePending = false;
};

namespace {
// The waker of each consumer thread, made on first use. The thread's end
// releases it; a mailbox that outlives the thread keeps it.
std::shared_ptr<TMailboxWaker> WakerOf(QThread *consumer) {
    // Never destroyed: a thread may end during the process's own exit.
    static auto *const lock = new std::mutex;
    static auto *const wakers = new std::map<QThread *, std::shared_ptr<TMailboxWaker>>;
    std::lock_guard guard(*lock);
    std::shared_ptr<TMailboxWaker> &waker = (*wakers)[consumer];
    if (!waker) {
        waker = std::make_shared<TMailboxWaker>();
        waker->moveToThread(consumer);
        QObject::connect(
            consumer, &QObject::destroyed, consumer,
            [consumer] {
                std::shared_ptr<TMailboxWaker> ended;
                std::lock_guard guard(*lock);
                ended.swap(wakers->at(consumer));
                wakers->erase(consumer);
            },
            Qt::DirectConnection);
    }
    return waker;
}
} // namespace

TMailboxBase::TMailboxBase(QThread *consumer)
    : FWaker(WakerOf(consumer)) {}

std::uint64_t TMailboxBase::WakeUpsPosted() {
    return WakeUps.load(std::memory_order_relaxed);
}

void TMailboxBase::Notify() {
    FWaker->List(*this);
}

void TMailboxBase::Detach() {
    FWaker->Unlist(*this);
}
