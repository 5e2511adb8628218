#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>

// The websocket to OBS as the socket module offers it: used on the thread
// that made it, which runs an event loop, and telling there. The module
// holds Qt WebSockets, so that a start without OBS never loads it.
class TObsSocket {
public:
    struct TEvents {
        std::function<void()> Opened;
        std::function<void(const QByteArray &text)> Received;
        std::function<void()> Ponged;
        // Once per Open: it closed, or never opened. closeCode: the server's
        // close frame's code, 0 without one.
        std::function<void(int closeCode)> Closed;
    };

    virtual ~TObsSocket() = default; // as Abort
    // ws:// only: obs-websocket offers nothing else. Never through a proxy.
    virtual void Open(const QUrl &url) = 0;
    virtual void Send(const QByteArray &text) = 0;
    virtual void Ping() = 0;
    // Drops the connection at once; Closed does not follow.
    virtual void Abort() = 0;
};

// The module's one entry point: a new socket the caller owns.
using TCreateObsSocket = TObsSocket *(*)(TObsSocket::TEvents events);
inline constexpr char kCreateObsSocket[] = "TellvaneCreateObsSocket";
