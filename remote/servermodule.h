#pragma once

#include "remotecall.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

// How long and how many a client may take. The defaults are the program's;
// tests shorten the times to see them run out.
struct TRemoteLimits {
    // A request's head and body must be whole this long after the connection
    // came or its previous answer went; an idle keep-alive ends then too.
    std::chrono::milliseconds RequestTime{5000};
    // HTTP connections at once; a new one past it ends the oldest still
    // sending its head, or is answered "busy".
    int Connections = 256;
    int WebSockets = 32;
    // Calls of one WebSocket waiting for their answers; past it, it is closed.
    int WaitingMessages = 256;
    // A WebSocket is pinged this often and closed after this long without a word.
    std::chrono::milliseconds PingInterval{2000};
    std::chrono::milliseconds Silence{6000};
};

// The server inside the module, on the server's thread, where every call of
// it runs.
class TRemoteServerCore {
public:
    virtual ~TRemoteServerCore() = default; // ends every connection, calls nothing
    virtual QString ListenError() const = 0;
    virtual quint16 Port() const = 0;
    // The answer to the oldest call of session waiting for one.
    virtual void Answer(std::uint64_t session, TRemoteAnswer answer) = 0;
    virtual void SetToken(QByteArray token) = 0;
    virtual void Broadcast(QByteArray json) = 0;
};

// What the server hands on, from its thread, in order.
using TRemoteCallSink = std::function<void(TRemoteCall &&)>;

// The module's one entry point, called on the server's thread, which runs an
// event loop; the caller owns and there deletes what it returns.
using TCreateRemoteServerCore = TRemoteServerCore *(*)(const TRemoteListen &listen,
                                                       QByteArray token,
                                                       const TRemoteLimits &limits,
                                                       TRemoteCallSink sink);
inline constexpr char kCreateRemoteServerCore[] = "TellvaneCreateRemoteServer";
