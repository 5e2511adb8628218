#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GstRTSPServer GstRTSPServer;

// GStreamer's RTSP server on 127.0.0.1 with a moving test picture of
// 640x360 at /1, run by a main loop on a thread of its own. With a user it
// asks for a Basic login.
class TRtspTestServer {
public:
    // port 0: a free one.
    explicit TRtspTestServer(quint16 port = 0, const QByteArray &user = {},
                             const QByteArray &password = {});
    TRtspTestServer(const TRtspTestServer &) = delete;
    TRtspTestServer &operator=(const TRtspTestServer &) = delete;
    // Drops every client and stops listening.
    ~TRtspTestServer();

    quint16 Port() const { return FPort; }
    QString Address() const;
    // Clients connected now.
    int Clients() const { return FClients; }

private:
    static void ClientConnected(GstRTSPServer *server, void *client, TRtspTestServer *self);
    static void ClientClosed(void *client, TRtspTestServer *self);

    GMainContext *FContext = nullptr;
    GMainLoop *FLoop = nullptr;
    GstRTSPServer *FServer = nullptr;
    unsigned FSource = 0;
    quint16 FPort = 0;
    std::atomic<int> FClients = 0;
    std::thread FThread;
};
