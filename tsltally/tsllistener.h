#pragma once

#include "mailbox.h"
#include "tally.h"
#include "tallyconfig.h"
#include "tslmapping.h"
#include "workerthread.h"

#include <QHostAddress>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

struct TTslListenerSetup {
    // Any: every interface, IPv6 beside IPv4 where the system has it.
    QHostAddress Address = QHostAddress::Any;
    quint16 Port = 0; // 0: one the system picks, for UDP and TCP each
    TTslTransport Transport = TTslTransport::Both;
    TTslProgramSide Program = TTslProgramSide::Left;
    QList<TTslAddress> Cameras;
};

// What a listener on address binds to, in turn until the system has the
// family: Any as IPv6 taking IPv4 too, then IPv4 alone.
struct TBindAddress {
    QHostAddress Address;
    bool DualStack = false;

    friend bool operator==(const TBindAddress &, const TBindAddress &) = default;
};
QList<TBindAddress> BindAddresses(const QHostAddress &address);

// Listens for TSL UMD 5.0 on a thread of its own and hands the cameras'
// tallies, all of them as they stand, to the thread that made it, through a
// latest-only mailbox: however fast packets come, that thread wakes at most
// once per PostInterval, and the first change after a quiet spell at once.
// A camera no packet named yet is missing from what it hands over. A packet
// that is refused changes nothing. What came over TCP stays when the sender
// hangs up: senders connect for each update.
class TTslListener {
public:
    using TDeliver = std::function<void(QMap<int, TTally> &&)>;
    static constexpr std::chrono::milliseconds PostInterval{5};
    // Senders at once over TCP; one more takes the place of the one heard from longest ago.
    static constexpr int MaxTcpSenders = 8;

    // Opens the sockets at once; deliver runs on the calling thread, which
    // runs a Qt event loop.
    TTslListener(TTslListenerSetup setup, TDeliver deliver);
    ~TTslListener(); // stops and joins the thread, then closes the sockets
    TTslListener(const TTslListener &) = delete;
    TTslListener &operator=(const TTslListener &) = delete;

    // Empty when every socket asked for is open; else why not, in English.
    QString Failure() const { return FFailure; }
    // The ports open, 0 for one not asked for or not open.
    quint16 UdpPort() const { return FUdpPort; }
    quint16 TcpPort() const { return FTcpPort; }

private:
    struct TState;
    void Run();

    const TTslListenerSetup FSetup;
    QString FFailure;
    quint16 FUdpPort = 0;
    quint16 FTcpPort = 0;
    std::unique_ptr<TState> FState; // the thread's alone once it runs
    TMailbox<QMap<int, TTally>> FMailbox;
    TWorkerThread FThread;
};
