#pragma once

#include "remotecall.h"
#include "servermodule.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class TRemoteServerThread;

// The control API's server, made and used on the GUI thread. The server runs
// on a thread of its own, in a module opened only here: a program that never
// makes one never maps Qt WebSockets. Calls come to handler on this thread, in
// the order they came; their answers go back as handler returns them.
class TRemoteServer {
public:
    // Opens the module and starts listening; ListenError() says why not (port taken, no module).
    TRemoteServer(const TRemoteListen &listen, QByteArray token, TRemoteCallHandler handler);
    // Tests: the module from modulePaths, with limits of their own.
    TRemoteServer(const TRemoteListen &listen, QByteArray token, TRemoteCallHandler handler,
                  const TRemoteLimits &limits, const QStringList &modulePaths);
    // Closes every connection, stops and joins the thread; no call after it.
    ~TRemoteServer();
    TRemoteServer(const TRemoteServer &) = delete;
    TRemoteServer &operator=(const TRemoteServer &) = delete;

    QString ListenError() const; // empty while listening
    // The port listened on: listen's, or the one the system chose for port 0.
    quint16 Port() const;
    // "New token": the old one is refused from now on, WebSockets opened with it are closed.
    void SetToken(QByteArray token);
    // An event, to every open WebSocket, in order.
    void Broadcast(QByteArray json);

private:
    std::unique_ptr<TRemoteServerThread> FThread;
};

// Where the module is looked for: beside the installed program, then in the build tree.
QStringList RemoteModulePaths(const QString &applicationDir);
