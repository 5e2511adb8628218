#include "remoteserver.h"

#include "mailbox.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <dlfcn.h>

#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {
// What the GUI thread hands the server's thread, in the order it did.
struct TToServer {
    enum TKind { Answer, Token, Broadcast };
    TKind Kind = Answer;
    std::uint64_t Session = 0;
    TRemoteAnswer Reply; // Answer
    QByteArray Bytes;    // Token, Broadcast
};
} // namespace

// The server's thread: opens the module, runs the server in its event loop
// and deletes it there. Calls cross to the GUI thread through one mailbox and
// everything back through another.
class TRemoteServerThread : public QThread {
public:
    TRemoteServerThread(const TRemoteListen &listen, QByteArray token, TRemoteCallHandler handler,
                        const TRemoteLimits &limits, QStringList modulePaths)
        : FListen(listen)
        , FToken(std::move(token))
        , FHandler(std::move(handler))
        , FLimits(limits)
        , FModulePaths(std::move(modulePaths))
        , FToGui(TMailboxKind::Queue, QThread::currentThread(),
                 [this](TRemoteCall &&call) { Carry(call); })
        , FToServer(TMailboxKind::Queue, this, [this](TToServer &&item) { Deliver(item); }) {
        setObjectName(u"remote"_s);
        start();
        std::unique_lock lock(FStateLock);
        FStarted.wait(lock, [this] { return FReady; });
    }

    ~TRemoteServerThread() override {
        quit();
        wait();
        // Whatever the thread did is now visible, also to ThreadSanitizer.
        std::lock_guard joined(FRunning);
    }

    QString ListenError() const {
        std::lock_guard lock(FStateLock);
        return FListenError;
    }
    quint16 Port() const {
        std::lock_guard lock(FStateLock);
        return FPort;
    }
    void Post(TToServer item) { FToServer.Post(std::move(item)); }

protected:
    void run() override {
        std::lock_guard running(FRunning);
        QString error;
        std::unique_ptr<TRemoteServerCore> core(Open(error));
        {
            std::lock_guard lock(FStateLock);
            FReady = true;
            FListenError = core ? core->ListenError() : error;
            FPort = core && FListenError.isEmpty() ? core->Port() : 0;
        }
        FStarted.notify_all();
        if (!core || !core->ListenError().isEmpty())
            return;
        FCore = core.get();
        exec();
        FCore = nullptr;
    }

private:
    // On the server's thread. The module stays mapped: Qt keeps state in its libraries.
    TRemoteServerCore *Open(QString &error) {
        for (const QString &path : std::as_const(FModulePaths)) {
            if (!QFileInfo::exists(path))
                continue;
            void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                error = QString::fromLocal8Bit(dlerror());
                return nullptr;
            }
            auto create =
                reinterpret_cast<TCreateRemoteServerCore>(dlsym(handle, kCreateRemoteServerCore));
            if (!create) {
                error = u"Missing function "_s + QLatin1StringView(kCreateRemoteServerCore);
                return nullptr;
            }
            return create(FListen, FToken, FLimits,
                          [this](TRemoteCall &&call) { FToGui.Post(std::move(call)); });
        }
        error = u"No control API module in "_s + FModulePaths.join(u", "_s);
        return nullptr;
    }

    // On the GUI thread.
    void Carry(const TRemoteCall &call) {
        TRemoteAnswer answer = FHandler(call);
        if (call.Kind != TRemoteCall::Closed)
            FToServer.Post({TToServer::Answer, call.Session, std::move(answer), {}});
    }

    // On the server's thread, while it runs its event loop.
    void Deliver(TToServer &item) {
        if (!FCore)
            return;
        switch (item.Kind) {
        case TToServer::Answer:
            FCore->Answer(item.Session, std::move(item.Reply));
            break;
        case TToServer::Token:
            FCore->SetToken(std::move(item.Bytes));
            break;
        case TToServer::Broadcast:
            FCore->Broadcast(std::move(item.Bytes));
            break;
        }
    }

    const TRemoteListen FListen;
    const QByteArray FToken;
    const TRemoteCallHandler FHandler;
    const TRemoteLimits FLimits;
    const QStringList FModulePaths;
    TRemoteServerCore *FCore = nullptr; // the server's thread's

    mutable std::mutex FStateLock;
    std::condition_variable FStarted;
    bool FReady = false;
    QString FListenError;
    quint16 FPort = 0;
    // Held by run() throughout; see the destructor.
    std::mutex FRunning;

    TMailbox<TRemoteCall> FToGui;
    TMailbox<TToServer> FToServer;
};

QStringList RemoteModulePaths(const QString &applicationDir) {
    return {applicationDir + u'/' + QStringLiteral(TELLVANE_REMOTE_INSTALLED_MODULE),
            QStringLiteral(TELLVANE_REMOTE_BUILT_MODULE)};
}

TRemoteServer::TRemoteServer(const TRemoteListen &listen, QByteArray token,
                             TRemoteCallHandler handler)
    : TRemoteServer(listen, std::move(token), std::move(handler), TRemoteLimits(),
                    RemoteModulePaths(QCoreApplication::applicationDirPath())) {}

TRemoteServer::TRemoteServer(const TRemoteListen &listen, QByteArray token,
                             TRemoteCallHandler handler, const TRemoteLimits &limits,
                             const QStringList &modulePaths)
    : FThread(std::make_unique<TRemoteServerThread>(listen, std::move(token), std::move(handler),
                                                    limits, modulePaths)) {}

TRemoteServer::~TRemoteServer() = default;

QString TRemoteServer::ListenError() const {
    return FThread->ListenError();
}

quint16 TRemoteServer::Port() const {
    return FThread->Port();
}

void TRemoteServer::SetToken(QByteArray token) {
    FThread->Post({TToServer::Token, 0, {}, std::move(token)});
}

void TRemoteServer::Broadcast(QByteArray json) {
    FThread->Post({TToServer::Broadcast, 0, {}, std::move(json)});
}
