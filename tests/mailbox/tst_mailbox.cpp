#include "mailbox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(TMailboxKind)

namespace {
// Until every posted event has been handled, or half a minute.
void TurnUntil(const std::function<bool()> &done) {
    const QDeadlineTimer deadline(30s);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
} // namespace

class TTestMailbox : public QObject {
    Q_OBJECT

private slots:
    void KeepsWhatItsKindKeeps_data();
    void KeepsWhatItsKindKeeps();
    void OneWakeUpForManyPostsBetweenTwoTurns();
    void DestroyedWithAWakeUpPendingDeliversNothing();
    void CallbackDestroyingItsMailboxEndsTheDelivery();
    void DestroyedOnAnotherThreadWaitsForTheDelivery();
    void ManyProducersWhileTheConsumerRuns();
    void OutlivingItsConsumerThread();
};

void TTestMailbox::KeepsWhatItsKindKeeps_data() {
    QTest::addColumn<TMailboxKind>("kind");
    QTest::addColumn<QList<int>>("delivered");
    QTest::newRow("queue: all, in order") << TMailboxKind::Queue << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("latest only: the newest") << TMailboxKind::LatestOnly << QList<int>{5};
}

void TTestMailbox::KeepsWhatItsKindKeeps() {
    QFETCH(TMailboxKind, kind);
    QFETCH(QList<int>, delivered);
    QList<int> got;
    QList<QThread *> threads;
    TMailbox<int> mailbox(kind, QThread::currentThread(), [&](int &&item) {
        got.append(item);
        threads.append(QThread::currentThread());
    });
    std::thread producer([&] {
        for (int item = 1; item <= 5; ++item)
            mailbox.Post(item);
    });
    producer.join();
    QVERIFY(got.isEmpty()); // nothing before the loop turns
    TurnUntil([&] { return got.size() >= delivered.size(); });
    QCoreApplication::processEvents();
    QCOMPARE(got, delivered);
    for (QThread *thread : std::as_const(threads))
        QCOMPARE(thread, QThread::currentThread());
}

void TTestMailbox::OneWakeUpForManyPostsBetweenTwoTurns() {
    constexpr int kMailboxes = 3;
    constexpr int kThreads = 4;
    constexpr int kPosts = 200;
    std::atomic<int> delivered{0};
    std::vector<std::unique_ptr<TMailbox<int>>> mailboxes;
    for (int index = 0; index < kMailboxes; ++index)
        mailboxes.push_back(std::make_unique<TMailbox<int>>(
            index == 0 ? TMailboxKind::LatestOnly : TMailboxKind::Queue, QThread::currentThread(),
            [&](int &&) { ++delivered; }));
    QCoreApplication::processEvents();
    const std::uint64_t before = TMailboxBase::WakeUpsPosted();
    std::vector<std::thread> producers;
    for (int thread = 0; thread < kThreads; ++thread)
        producers.emplace_back([&] {
            for (int post = 0; post < kPosts; ++post)
                for (auto &mailbox : mailboxes)
                    mailbox->Post(post);
        });
    for (std::thread &producer : producers)
        producer.join();
    QCOMPARE(TMailboxBase::WakeUpsPosted() - before, 1u);
    // The one wake-up drains every mailbox, the latest-only one once.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(delivered.load(), 1 + (kMailboxes - 1) * kThreads * kPosts);
    QCOMPARE(TMailboxBase::WakeUpsPosted() - before, 1u);
    // The next post after the turn wakes again.
    mailboxes.back()->Post(0);
    QCOMPARE(TMailboxBase::WakeUpsPosted() - before, 2u);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(delivered.load(), 2 + (kMailboxes - 1) * kThreads * kPosts);
}

void TTestMailbox::DestroyedWithAWakeUpPendingDeliversNothing() {
    auto item = std::make_shared<int>(7);
    int gone = 0;
    int kept = 0;
    auto going = std::make_unique<TMailbox<std::shared_ptr<int>>>(
        TMailboxKind::Queue, QThread::currentThread(), [&](std::shared_ptr<int> &&) { ++gone; });
    TMailbox<int> staying(TMailboxKind::Queue, QThread::currentThread(), [&](int &&) { ++kept; });
    going->Post(item);
    staying.Post(1);
    going->Post(item);
    QCOMPARE(item.use_count(), 3);
    going.reset();
    QCOMPARE(item.use_count(), 1); // what waited is dropped
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(gone, 0);
    QCOMPARE(kept, 1);
}

void TTestMailbox::CallbackDestroyingItsMailboxEndsTheDelivery() {
    int delivered = 0;
    int other = 0;
    std::unique_ptr<TMailbox<int>> mailbox;
    mailbox =
        std::make_unique<TMailbox<int>>(TMailboxKind::Queue, QThread::currentThread(), [&](int &&) {
            ++delivered;
            mailbox.reset();
        });
    TMailbox<int> next(TMailboxKind::Queue, QThread::currentThread(), [&](int &&) { ++other; });
    for (int item = 0; item < 3; ++item)
        mailbox->Post(item);
    next.Post(0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(delivered, 1);
    QVERIFY(!mailbox);
    QCOMPARE(other, 1); // the rest of the turn goes on
}

// The keyring's way: a worker thread with an event loop of its own consumes.
void TTestMailbox::DestroyedOnAnotherThreadWaitsForTheDelivery() {
    QThread consumer;
    consumer.start();
    QSemaphore entered;
    QSemaphore release;
    std::atomic<bool> finished{false};
    std::atomic<QThread *> deliveredOn{nullptr};
    auto mailbox = std::make_unique<TMailbox<int>>(TMailboxKind::Queue, &consumer, [&](int &&) {
        deliveredOn = QThread::currentThread();
        entered.release();
        release.acquire();
        QThread::msleep(50); // still under way when the destructor is called
        finished = true;
    });
    mailbox->Post(1);
    mailbox->Post(2);
    QVERIFY(entered.tryAcquire(1, 30000));
    QCOMPARE(deliveredOn.load(), &consumer);
    release.release();
    mailbox.reset();
    QVERIFY(finished.load());
    QVERIFY(!entered.tryAcquire(1, 200)); // the second item was dropped
    consumer.quit();
    QVERIFY(consumer.wait(30000));
}

void TTestMailbox::ManyProducersWhileTheConsumerRuns() {
    constexpr int kThreads = 8;
    constexpr int kPosts = 2000;
    struct TItem {
        int Producer = 0;
        int Sequence = 0;
    };
    std::vector<int> next(kThreads, 0);
    bool ordered = true;
    int delivered = 0;
    TMailbox<TItem> mailbox(TMailboxKind::Queue, QThread::currentThread(), [&](TItem &&item) {
        ordered = ordered && item.Sequence == next[item.Producer];
        next[item.Producer] = item.Sequence + 1;
        ++delivered;
    });
    std::vector<std::thread> producers;
    for (int producer = 0; producer < kThreads; ++producer)
        producers.emplace_back([&mailbox, producer] {
            for (int sequence = 0; sequence < kPosts; ++sequence)
                mailbox.Post({producer, sequence});
        });
    TurnUntil([&] { return delivered == kThreads * kPosts; });
    for (std::thread &producer : producers)
        producer.join();
    TurnUntil([&] { return delivered == kThreads * kPosts; });
    QCOMPARE(delivered, kThreads * kPosts);
    QVERIFY(ordered);
}

void TTestMailbox::OutlivingItsConsumerThread() {
    auto consumer = std::make_unique<QThread>();
    consumer->start();
    int delivered = 0;
    TMailbox<int> mailbox(TMailboxKind::Queue, consumer.get(), [&](int &&) { ++delivered; });
    consumer->quit();
    QVERIFY(consumer->wait(30000));
    consumer.reset();
    mailbox.Post(1);
    QCoreApplication::processEvents();
    QCOMPARE(delivered, 0);
}

QTEST_GUILESS_MAIN(TTestMailbox)
#include "tst_mailbox.moc"
