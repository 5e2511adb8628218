// The control API's server: HTTP over QTcpServer through the strict request
// parser, WebSockets through QWebSocketServer once their handshake passed the
// same checks. Everything here runs on the server's thread.

#include "httprequest.h"
#include "remoterules.h"
#include "servermodule.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/socket.h>

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {

// What a client that does not read may leave unsent before it is dropped.
constexpr qint64 kMaxUnsent = 1024 * 1024;
// Bytes a connection keeps unread: a whole request and a little of the next.
constexpr qint64 kReadBuffer = kMaxRequestHead + kMaxRequestBody + 1024;
// How often the machine's addresses are looked at again for a Host that is none of them.
constexpr auto kAddressesAgain = 10s;

} // namespace

// A connection's socket. Qt's WebSocket handshake answers with fixed
// Access-Control headers, which this server never sends: they are taken out
// of it on the way.
class TApiSocket : public QTcpSocket {
public:
    void HandOver() {
        FHandshake = true;
        FWebSocket = true;
    }

    // Qt ends a WebSocket's connection right after the close frame it sends;
    // with the peer's messages still unread, the system resets the connection
    // and the peer may lose that frame. So the first close waits: Qt closes
    // again once the peer's answer came, or the session's grace has run out.
    void close() override {
        if (FWebSocket && !FCloseAsked) {
            FCloseAsked = true;
            return;
        }
        QTcpSocket::close();
    }

protected:
    qint64 writeData(const char *data, qint64 size) override {
        if (!FHandshake)
            return QTcpSocket::writeData(data, size);
        FHeld.append(data, size);
        const qsizetype end = FHeld.indexOf("\r\n\r\n");
        if (end < 0)
            return size;
        QByteArray sent;
        for (const QByteArray &line : FHeld.first(end + 2).split('\n'))
            if (!line.isEmpty() && !line.toLower().startsWith("access-control-"))
                sent += line + '\n';
        sent += "\r\n" + FHeld.sliced(end + 4);
        FHandshake = false;
        FHeld.clear();
        return QTcpSocket::writeData(sent.constData(), sent.size()) < 0 ? -1 : size;
    }

private:
    bool FHandshake = false;
    bool FWebSocket = false;
    bool FCloseAsked = false;
    QByteArray FHeld;
};

class TApiServer : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new TApiSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }
};

class TRemoteCore;

// One HTTP connection, until it ends or becomes a WebSocket.
class THttpConnection : public QObject {
public:
    THttpConnection(TRemoteCore &core, QTcpSocket *socket);

    void Read();
    void Answered(const TRemoteAnswer &answer) { Respond(answer.Status, answer.Json, !FKeepAlive); }
    void Refuse(int status, QByteArrayView code, QByteArrayView message,
                QByteArrayView extraHeaders = {}) {
        Respond(status, ErrorJson(code, message), true, extraHeaders);
    }
    // Ends it at once: a newer connection needs its place.
    void Evict() {
        FSocket->abort();
        Gone();
    }
    // Hands the socket, with the handshake still unread in it, to parent.
    QTcpSocket *Release(QObject *parent);

    std::optional<std::list<THttpConnection *>::iterator> FHeadWaiting; // the core's

private:
    void Handle();
    void Respond(int status, QByteArrayView json, bool close, QByteArrayView extraHeaders = {});
    void Close();
    void Linger();
    void Gone();
    void TimedOut();
    void WaitForRequest();

    TRemoteCore &FCore;
    QTcpSocket *const FSocket;
    QTimer FTimer;
    THttpRequestParser FParser;
    qsizetype FFed = 0; // bytes of the socket's buffer the parser has, not yet skipped
    bool FAwaiting = false;
    bool FClosing = false;
    bool FShutDown = false;
    bool FGone = false;
    bool FKeepAlive = true;
    bool FContinued = false;
};

// One WebSocket that passed the checks.
class TWebSocketSession : public QObject {
public:
    TWebSocketSession(TRemoteCore &core, QWebSocket *socket, std::uint64_t session);

    void Answered(const QByteArray &json) {
        --FWaiting;
        Send(json);
    }
    void Send(const QByteArray &json);
    // Ends it from this side; its Closed call goes now.
    void Close(QWebSocketProtocol::CloseCode code, const QString &reason);

private:
    void Message(const QString &text);
    void Ping();
    void End();
    void Gone();

    TRemoteCore &FCore;
    QWebSocket *const FSocket;
    const std::uint64_t FSession;
    QTimer FPing;
    QTimer FGrace;
    TClock::time_point FHeard = TClock::now();
    int FWaiting = 0;
    bool FEnded = false;
    bool FGone = false;
};

class TRemoteCore final : public QObject, public TRemoteServerCore {
public:
    TRemoteCore(const TRemoteListen &listen, QByteArray token, const TRemoteLimits &limits,
                TRemoteCallSink sink);
    ~TRemoteCore() override;

    QString ListenError() const override { return FListenError; }
    quint16 Port() const override { return FPort; }
    void Answer(std::uint64_t session, TRemoteAnswer answer) override;
    void SetToken(QByteArray token) override;
    void Broadcast(QByteArray json) override;

    // For the connections and sessions.
    const TRemoteLimits &Limits() const { return FLimits; }
    bool Stopping() const { return FStopping; }
    bool HostAccepted(QByteArrayView host);
    QByteArrayView Token() const { return FToken; }
    TWrongTokenLimit &WrongTokens() { return FWrongTokens; }
    std::uint64_t Call(TRemoteCall &&call, THttpConnection *waiting);
    std::uint64_t NewSession() { return FNextSession++; }
    void Post(TRemoteCall &&call) { FSink(std::move(call)); }
    void Upgrade(THttpConnection *connection);
    void StartHeadWaiting(THttpConnection *connection);
    void StopHeadWaiting(THttpConnection *connection);
    void Forget(THttpConnection *connection, std::uint64_t awaited);
    void Forget(std::uint64_t session) { FSessions.erase(session); }

private:
    bool Listen(const TRemoteListen &listen);
    void Serve(QTcpServer &server);
    void Accept(QTcpSocket *socket);
    void WebSocketReady();
    void LearnAddresses();

    // A handshake handed to QWebSocketServer, by the peer's address and port.
    struct THandshake {
        std::uint64_t Session = 0;
        QByteArray Token; // the one it passed with
        TClock::time_point Since;
    };

    const TRemoteLimits FLimits;
    const TRemoteCallSink FSink;
    QByteArray FToken;
    QString FListenError;
    quint16 FPort = 0;
    TAcceptedHosts FAccepted;
    TClock::time_point FAddressesLearnt;
    TWrongTokenLimit FWrongTokens;
    std::vector<std::unique_ptr<QTcpServer>> FServers;
    QWebSocketServer FWebSocketServer{u"Tellvane"_s, QWebSocketServer::NonSecureMode};
    int FHttpConnections = 0;
    std::list<THttpConnection *> FHeadWaiting; // oldest first
    std::unordered_map<std::uint64_t, THttpConnection *> FHttpAwaiting;
    std::map<std::pair<QString, quint16>, THandshake> FHandshakes;
    std::unordered_map<std::uint64_t, TWebSocketSession *> FSessions;
    std::uint64_t FNextSession = 1;
    bool FStopping = false;
};

THttpConnection::THttpConnection(TRemoteCore &core, QTcpSocket *socket)
    : QObject(&core)
    , FCore(core)
    , FSocket(socket) {
    FSocket->setParent(this);
    FSocket->setReadBufferSize(kReadBuffer);
    FTimer.setSingleShot(true);
    connect(FSocket, &QTcpSocket::readyRead, this, &THttpConnection::Read);
    connect(FSocket, &QTcpSocket::disconnected, this, &THttpConnection::Gone);
    connect(&FTimer, &QTimer::timeout, this, &THttpConnection::TimedOut);
    WaitForRequest();
}

void THttpConnection::WaitForRequest() {
    FParser.Reset();
    FAwaiting = false;
    FContinued = false;
    FTimer.start(FCore.Limits().RequestTime);
    FCore.StartHeadWaiting(this);
}

void THttpConnection::Read() {
    if (FClosing) {
        FSocket->skip(FSocket->bytesAvailable());
        return;
    }
    // One request at a time: what comes after waits in the socket for its turn.
    while (!FAwaiting && !FClosing && !FGone && FParser.State() == THttpRequestParser::NeedMore &&
           FSocket->bytesAvailable() > FFed) {
        const QByteArray bytes = FSocket->peek(FSocket->bytesAvailable());
        FFed += FParser.Feed(QByteArrayView(bytes).sliced(FFed));
        const bool handshake =
            FParser.State() == THttpRequestParser::Complete && FParser.Request().Upgrade();
        // A handshake stays in the socket for QWebSocketServer to read again.
        if (FParser.HeadRead() && !handshake) {
            FSocket->skip(FFed);
            FFed = 0;
        }
        if (FParser.HeadRead())
            FCore.StopHeadWaiting(this);
        switch (FParser.State()) {
        case THttpRequestParser::NeedMore:
            if (FParser.HeadRead() && !FContinued &&
                FParser.Request().Header("expect").value_or(QByteArray()).toLower() ==
                    "100-continue") {
                FContinued = true;
                FSocket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            break;
        case THttpRequestParser::Complete:
            Handle();
            break;
        case THttpRequestParser::Malformed:
            Refuse(400, "bad_request", "The request is not well-formed HTTP/1.1.");
            break;
        case THttpRequestParser::HeadTooLarge:
            Refuse(431, "headers_too_large", "The request line and headers exceed 8 KiB.");
            break;
        case THttpRequestParser::BodyTooLarge:
            Refuse(413, "body_too_large", "The body exceeds 16 KiB.");
            break;
        }
    }
}

void THttpConnection::Handle() {
    const THttpRequest &request = FParser.Request();
    const QByteArray host = request.Header("host").value_or(QByteArray());
    FKeepAlive = request.KeepAlive();
    if (!FCore.HostAccepted(host))
        return Refuse(421, "wrong_host", "The Host header does not name this server.");
    if (!OriginAccepted(request, host))
        return Refuse(403, "wrong_origin", "Requests from web pages are not accepted.");
    const QHostAddress peer = FSocket->peerAddress();
    const auto now = TClock::now();
    if (const std::chrono::seconds wait = FCore.WrongTokens().Waiting(peer, now); wait > 0s)
        return Refuse(
            429, "too_many_attempts", "Too many wrong tokens; try again later.",
            QByteArray("Retry-After: " + QByteArray::number(qint64(wait.count())) + "\r\n"));
    std::optional<TRequestTarget> target = SplitTarget(request.Target);
    if (!target)
        return Refuse(400, "bad_request", "The request's path or query is not well-formed.");
    const TTokenFound token = CheckToken(request, *target, FCore.Token());
    if (token.Check == TTokenCheck::Wrong)
        FCore.WrongTokens().Wrong(peer, now);
    if (token.Check != TTokenCheck::Right)
        return Refuse(401, "unauthorized", "A valid access token is required.",
                      "WWW-Authenticate: Bearer\r\n");
    const std::optional<QString> path = BelowApiPrefix(target->Path);
    if (!path)
        return Refuse(404, "not_found", "There is nothing at this path.");
    if (*path == QLatin1StringView(kWebSocketPath)) {
        if (!request.Upgrade())
            return Refuse(400, "bad_request", "This path takes a WebSocket handshake.");
        return FCore.Upgrade(this);
    }
    if (request.Upgrade())
        return Refuse(404, "not_found", "There is no WebSocket at this path.");
    if (request.Method != "GET" && request.Method != "POST")
        return Refuse(405, "method_not_allowed", "Only GET and POST are accepted.",
                      "Allow: GET, POST\r\n");
    FAwaiting = true;
    FTimer.stop();
    TRemoteCall call;
    call.Kind = TRemoteCall::Request;
    call.Method = request.Method;
    call.Path = *path;
    call.Query = std::move(target->Query);
    call.TokenInQuery = token.InQuery;
    call.Body = request.Body;
    FCore.Call(std::move(call), this);
}

void THttpConnection::Respond(int status, QByteArrayView json, bool close,
                              QByteArrayView extraHeaders) {
    if (FClosing)
        return;
    if (FFed > 0) {
        FSocket->skip(FFed);
        FFed = 0;
    }
    FSocket->write(HttpResponse(status, json, close, extraHeaders));
    if (close || FSocket->bytesToWrite() > kMaxUnsent)
        return Close();
    WaitForRequest();
    Read();
}

void THttpConnection::Close() {
    FClosing = true;
    FCore.StopHeadWaiting(this);
    // A client that reads nothing of the answer still goes in bounded time.
    FTimer.start(FCore.Limits().RequestTime);
    connect(FSocket, &QTcpSocket::bytesWritten, this, &THttpConnection::Linger);
    Linger();
}

// Closing with the client's bytes unread resets the connection, and the client
// may lose the answer with it: once the answer is out, this side ends its
// sending and reads on until the client closes too.
void THttpConnection::Linger() {
    if (FShutDown || FSocket->bytesToWrite() > 0)
        return;
    FShutDown = true;
    ::shutdown(int(FSocket->socketDescriptor()), SHUT_WR);
    Read();
}

void THttpConnection::TimedOut() {
    if (FClosing)
        FSocket->abort();
    else if (!FParser.Started())
        Close();
    else
        Refuse(408, "timeout", "The request did not arrive in time.");
}

void THttpConnection::Gone() {
    if (FGone)
        return;
    FGone = true;
    FTimer.stop();
    FCore.Forget(this, FAwaiting ? 1 : 0);
    deleteLater();
}

QTcpSocket *THttpConnection::Release(QObject *parent) {
    FGone = true;
    FTimer.stop();
    FSocket->disconnect(this);
    FSocket->setParent(parent);
    FCore.Forget(this, 0);
    deleteLater();
    return FSocket;
}

TWebSocketSession::TWebSocketSession(TRemoteCore &core, QWebSocket *socket, std::uint64_t session)
    : QObject(&core)
    , FCore(core)
    , FSocket(socket)
    , FSession(session) {
    FSocket->setParent(this);
    FSocket->setMaxAllowedIncomingFrameSize(kMaxRequestBody);
    FSocket->setMaxAllowedIncomingMessageSize(kMaxRequestBody);
    connect(FSocket, &QWebSocket::textMessageReceived, this, &TWebSocketSession::Message);
    connect(FSocket, &QWebSocket::binaryMessageReceived, this, [this] {
        Close(QWebSocketProtocol::CloseCodeDatatypeNotSupported,
              u"Binary messages are not accepted."_s);
    });
    connect(FSocket, &QWebSocket::pong, this, [this] { FHeard = TClock::now(); });
    // Closing from either side, for any reason: Qt's own limits included.
    connect(FSocket, &QWebSocket::aboutToClose, this, &TWebSocketSession::End);
    connect(FSocket, &QWebSocket::disconnected, this, &TWebSocketSession::Gone);
    connect(&FPing, &QTimer::timeout, this, &TWebSocketSession::Ping);
    FPing.start(FCore.Limits().PingInterval);
    FGrace.setSingleShot(true);
    connect(&FGrace, &QTimer::timeout, FSocket, &QWebSocket::abort);
    // Gone between its handshake and now: the signal came before the connection.
    if (FSocket->state() != QAbstractSocket::ConnectedState)
        QTimer::singleShot(0, this, &TWebSocketSession::Gone);
}

void TWebSocketSession::Message(const QString &text) {
    FHeard = TClock::now();
    if (FEnded)
        return;
    if (FWaiting >= FCore.Limits().WaitingMessages)
        return Close(QWebSocketProtocol::CloseCodePolicyViolated,
                     u"Too many messages wait for their answers."_s);
    ++FWaiting;
    TRemoteCall call;
    call.Kind = TRemoteCall::Message;
    call.Session = FSession;
    call.Body = text.toUtf8();
    FCore.Post(std::move(call));
}

void TWebSocketSession::Send(const QByteArray &json) {
    if (FEnded)
        return;
    FSocket->sendTextMessage(QString::fromUtf8(json));
    if (FSocket->bytesToWrite() > kMaxUnsent)
        FSocket->abort();
}

void TWebSocketSession::Ping() {
    if (TClock::now() - FHeard > FCore.Limits().Silence)
        return Close(QWebSocketProtocol::CloseCodeGoingAway, u"No answer to pings."_s);
    FSocket->ping();
}

void TWebSocketSession::Close(QWebSocketProtocol::CloseCode code, const QString &reason) {
    End();
    FSocket->close(code, reason);
}

void TWebSocketSession::End() {
    if (FEnded)
        return;
    FEnded = true;
    FPing.stop();
    // A peer that does not answer the close still goes in bounded time.
    FGrace.start(FCore.Limits().Silence);
    if (!FCore.Stopping()) {
        TRemoteCall call;
        call.Kind = TRemoteCall::Closed;
        call.Session = FSession;
        FCore.Post(std::move(call));
    }
}

void TWebSocketSession::Gone() {
    if (FGone)
        return;
    End();
    FGone = true;
    FGrace.stop();
    FCore.Forget(FSession);
    deleteLater();
}

TRemoteCore::TRemoteCore(const TRemoteListen &listen, QByteArray token, const TRemoteLimits &limits,
                         TRemoteCallSink sink)
    : FLimits(limits)
    , FSink(std::move(sink))
    , FToken(std::move(token)) {
    FWebSocketServer.setHandshakeTimeout(FLimits.RequestTime);
    connect(&FWebSocketServer, &QWebSocketServer::newConnection, this,
            &TRemoteCore::WebSocketReady);
    if (!Listen(listen))
        FServers.clear();
    FAccepted.Port = FPort;
    FAccepted.LoopbackOnly = listen.Access == TRemoteListen::ThisComputer;
    if (!FAccepted.LoopbackOnly)
        LearnAddresses();
}

TRemoteCore::~TRemoteCore() {
    FStopping = true;
    FServers.clear();
    for (QObject *child : children())
        if (dynamic_cast<THttpConnection *>(child) || dynamic_cast<TWebSocketSession *>(child))
            delete child;
}

bool TRemoteCore::Listen(const TRemoteListen &listen) {
    const auto open = [this](const QHostAddress &address, quint16 port) {
        auto server = std::make_unique<TApiServer>();
        // Many connecting at once wait in the kernel, not for a retried SYN.
        server->setListenBacklogSize(1024);
        if (!server->listen(address, port)) {
            FListenError = server->errorString();
            return QAbstractSocket::SocketError(server->serverError());
        }
        FPort = server->serverPort();
        Serve(*server);
        FServers.push_back(std::move(server));
        return QAbstractSocket::UnknownSocketError;
    };
    if (listen.Access == TRemoteListen::Network)
        return open(QHostAddress::Any, listen.Port) == QAbstractSocket::UnknownSocketError;
    // Port 0 picks a free port for IPv4, which IPv6 may have taken: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        FServers.clear();
        if (open(QHostAddress::LocalHost, listen.Port) != QAbstractSocket::UnknownSocketError)
            return false;
        const QAbstractSocket::SocketError v6 = open(QHostAddress::LocalHostIPv6, FPort);
        if (v6 == QAbstractSocket::UnknownSocketError) {
            FListenError.clear();
            return true;
        }
        // A machine without IPv6 has only the one loopback.
        if (v6 == QAbstractSocket::SocketAddressNotAvailableError ||
            v6 == QAbstractSocket::UnsupportedSocketOperationError) {
            FListenError.clear();
            return true;
        }
        if (listen.Port != 0)
            return false;
    }
    return false;
}

void TRemoteCore::Serve(QTcpServer &server) {
    connect(&server, &QTcpServer::newConnection, this, [this, &server] {
        while (QTcpSocket *socket = server.nextPendingConnection())
            Accept(socket);
    });
    // Out of file descriptors, QTcpServer stops accepting for good; try again shortly.
    connect(&server, &QTcpServer::acceptError, this, [this, &server] {
        QTimer::singleShot(100ms, &server, [&server] { server.resumeAccepting(); });
    });
}

void TRemoteCore::Accept(QTcpSocket *socket) {
    if (FHttpConnections >= FLimits.Connections && !FHeadWaiting.empty())
        FHeadWaiting.front()->Evict();
    ++FHttpConnections;
    auto *connection = new THttpConnection(*this, socket);
    if (FHttpConnections > FLimits.Connections)
        connection->Refuse(503, "busy", "Too many connections; try again later.");
    else
        connection->Read();
}

void TRemoteCore::StartHeadWaiting(THttpConnection *connection) {
    StopHeadWaiting(connection);
    connection->FHeadWaiting = FHeadWaiting.insert(FHeadWaiting.end(), connection);
}

void TRemoteCore::StopHeadWaiting(THttpConnection *connection) {
    if (connection->FHeadWaiting) {
        FHeadWaiting.erase(*connection->FHeadWaiting);
        connection->FHeadWaiting.reset();
    }
}

void TRemoteCore::Forget(THttpConnection *connection, std::uint64_t awaited) {
    StopHeadWaiting(connection);
    --FHttpConnections;
    if (awaited)
        std::erase_if(FHttpAwaiting,
                      [connection](const auto &entry) { return entry.second == connection; });
}

std::uint64_t TRemoteCore::Call(TRemoteCall &&call, THttpConnection *waiting) {
    call.Session = NewSession();
    FHttpAwaiting[call.Session] = waiting;
    const std::uint64_t session = call.Session;
    Post(std::move(call));
    return session;
}

void TRemoteCore::Answer(std::uint64_t session, TRemoteAnswer answer) {
    if (const auto http = FHttpAwaiting.find(session); http != FHttpAwaiting.end()) {
        THttpConnection *connection = http->second;
        FHttpAwaiting.erase(http);
        connection->Answered(answer);
    } else if (const auto socket = FSessions.find(session); socket != FSessions.end()) {
        socket->second->Answered(answer.Json);
    }
}

void TRemoteCore::SetToken(QByteArray token) {
    if (token == FToken)
        return;
    FToken = std::move(token);
    const auto sessions = FSessions;
    for (const auto &[session, socket] : sessions)
        socket->Close(QWebSocketProtocol::CloseCodePolicyViolated, u"The token was renewed."_s);
}

void TRemoteCore::Broadcast(QByteArray json) {
    // A client that reads nothing is dropped as it is sent to.
    const auto sessions = FSessions;
    for (const auto &[session, socket] : sessions)
        socket->Send(json);
}

bool TRemoteCore::HostAccepted(QByteArrayView host) {
    if (::HostAccepted(host, FAccepted))
        return true;
    // An address that came after the start (a network joined later).
    if (FAccepted.LoopbackOnly || TClock::now() - FAddressesLearnt < kAddressesAgain)
        return false;
    LearnAddresses();
    return ::HostAccepted(host, FAccepted);
}

void TRemoteCore::LearnAddresses() {
    FAddressesLearnt = TClock::now();
    FAccepted.Addresses.clear();
    for (QHostAddress address : QNetworkInterface::allAddresses()) {
        // A Host names an address without its interface.
        address.setScopeId({});
        FAccepted.Addresses.append(address);
    }
    // The system's name, not a lookup.
    // The machine's own names, read from the system, none looked up: a
    // rebinding page sends a name of its own site, never one of these.
    const QString name = QHostInfo::localHostName();
    const QString domain = QHostInfo::localDomainName();
    FAccepted.HostNames.clear();
    if (!name.isEmpty()) {
        FAccepted.HostNames = {name, name + u".local"_s};
        if (!domain.isEmpty() && !name.contains(u'.'))
            FAccepted.HostNames.append(name + u'.' + domain);
    }
}

void TRemoteCore::Upgrade(THttpConnection *connection) {
    const auto now = TClock::now();
    std::erase_if(FHandshakes, [this, now](const auto &entry) {
        return now - entry.second.Since > FLimits.RequestTime;
    });
    if (std::ssize(FSessions) + std::ssize(FHandshakes) >= FLimits.WebSockets)
        return connection->Refuse(503, "busy", "Too many WebSockets; try again later.");
    QTcpSocket *socket = connection->Release(&FWebSocketServer);
    FHandshakes[{socket->peerAddress().toString(), socket->peerPort()}] = {NewSession(), FToken,
                                                                           now};
    static_cast<TApiSocket *>(socket)->HandOver();
    FWebSocketServer.handleConnection(socket);
}

void TRemoteCore::WebSocketReady() {
    while (QWebSocket *socket = FWebSocketServer.nextPendingConnection()) {
        const auto found = FHandshakes.find({socket->peerAddress().toString(), socket->peerPort()});
        if (found == FHandshakes.end()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const THandshake handshake = found->second;
        FHandshakes.erase(found);
        auto *session = new TWebSocketSession(*this, socket, handshake.Session);
        FSessions[handshake.Session] = session;
        if (handshake.Token != FToken)
            session->Close(QWebSocketProtocol::CloseCodePolicyViolated,
                           u"The token was renewed."_s);
    }
}

extern "C" Q_DECL_EXPORT TRemoteServerCore *TellvaneCreateRemoteServer(const TRemoteListen &listen,
                                                                       QByteArray token,
                                                                       const TRemoteLimits &limits,
                                                                       TRemoteCallSink sink) {
    return new TRemoteCore(listen, std::move(token), limits, std::move(sink));
}
