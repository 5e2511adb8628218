// The control API's server, from its module, against a handler of the test:
// real curl and a real WebSocket client (python3-websockets) where a surface
// would use one, raw sockets for what no well-behaved client sends. Every
// refusal is checked at the handler too: it saw nothing.

#include "remoteserver.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray kToken = "s3cret-token_0123456789";

// Short, so that a test sees each bound run out within about a second.
TRemoteLimits TestLimits() {
    TRemoteLimits limits;
    limits.RequestTime = 500ms;
    limits.Connections = 8;
    limits.WebSockets = 4;
    limits.PingInterval = 200ms;
    limits.Silence = 1000ms;
    return limits;
}

// Runs the event loop until process ends, at most limit.
bool Finish(QProcess &process, std::chrono::milliseconds limit = 15s) {
    if (process.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return process.state() == QProcess::NotRunning;
}

struct TReply {
    int Status = 0;
    QByteArray Head; // status line and headers
    QByteArray Body;
    QByteArray Error() const {
        return QJsonDocument::fromJson(Body)[u"error"_s].toString().toUtf8();
    }
};

// The last response of what a client read, 1xx ones skipped.
TReply ParseReply(QByteArray bytes) {
    TReply reply;
    while (bytes.startsWith("HTTP/1.1 1")) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        bytes = bytes.sliced(end + 4);
    }
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (!bytes.startsWith("HTTP/1.1 ") || end < 0)
        return reply;
    reply.Status = bytes.mid(9, 3).toInt();
    reply.Head = bytes.first(end);
    reply.Body = bytes.sliced(end + 4);
    return reply;
}

// A request by curl; args may name PORT.
TReply Curl(quint16 port, QStringList args, const QByteArray &input = {}) {
    for (QString &arg : args)
        arg.replace(u"PORT"_s, QString::number(port));
    QProcess curl;
    curl.start(u"curl"_s, QStringList{u"-sS"_s, u"-i"_s, u"-g"_s, u"--noproxy"_s, u"*"_s,
                                      u"--max-time"_s, u"5"_s} +
                              args);
    if (!curl.waitForStarted())
        return {};
    curl.write(input);
    curl.closeWriteChannel();
    if (!Finish(curl))
        curl.kill();
    return ParseReply(curl.readAllStandardOutput());
}

QString Url(quint16 port, const QString &target) {
    return u"http://127.0.0.1:"_s + QString::number(port) + target;
}

// Bytes on a socket of the test's own, and everything the server sent back
// until it closed or limit ran out.
QByteArray Raw(quint16 port, const QByteArray &bytes, std::chrono::milliseconds limit = 5s,
               const QHostAddress &address = QHostAddress::LocalHost) {
    QTcpSocket socket;
    socket.connectToHost(address, port);
    if (!socket.waitForConnected(5000))
        return "not connected";
    socket.write(bytes);
    QByteArray read;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { read += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    if (socket.state() == QAbstractSocket::ConnectedState)
        loop.exec();
    return read + socket.readAll();
}

QByteArray Request(quint16 port, const QByteArray &method, const QByteArray &target,
                   const QByteArray &fields = {}) {
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\n" + fields + "\r\n";
}

QByteArray Bearer() {
    return "Authorization: Bearer " + kToken + "\r\n";
}

// The WebSocket client's lines so far, read as they come.
class TSurface {
public:
    TSurface(quint16 port, const QStringList &args, const QString &target = u"/api/v1/ws"_s) {
        FProcess.start(u"" TELLVANE_PYTHON3 ""_s,
                       QStringList{u"" TELLVANE_WSCLIENT ""_s,
                                   u"ws://127.0.0.1:"_s + QString::number(port) + target} +
                           args);
    }
    ~TSurface() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    // Waits for the next line, at most 10 s.
    QJsonObject Next() {
        QDeadlineTimer deadline(10s);
        while (!FProcess.canReadLine() && FProcess.state() != QProcess::NotRunning &&
               !deadline.hasExpired())
            QTest::qWait(2);
        if (!FProcess.canReadLine())
            return {{u"nothing"_s, QString::fromUtf8(FProcess.readAllStandardError())}};
        return QJsonDocument::fromJson(FProcess.readLine()).object();
    }
    bool Finish() { return ::Finish(FProcess); }
    void Kill() {
        FProcess.kill();
        FProcess.waitForFinished();
    }

private:
    QProcess FProcess;
};

} // namespace

class TestRemoteServer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TRemoteServer>
    Start(TRemoteListen::TAccess access = TRemoteListen::ThisComputer,
          const TRemoteLimits &limits = TestLimits()) {
        FCalls.clear();
        auto server = std::make_unique<TRemoteServer>(
            TRemoteListen{access, 0}, kToken,
            [this](const TRemoteCall &call) { return Handle(call); }, limits,
            RemoteModulePaths(QCoreApplication::applicationDirPath()));
        if (!server->ListenError().isEmpty())
            qWarning() << server->ListenError();
        return server;
    }

    TRemoteAnswer Handle(const TRemoteCall &call) {
        FCalls.push_back(call);
        // A GUI thread that is busy for a while.
        if (FBusy.count() > 0)
            std::this_thread::sleep_for(std::exchange(FBusy, 0ms));
        if (call.Kind == TRemoteCall::Message)
            return {200, QJsonDocument(QJsonObject{{u"echo"_s, QString::fromUtf8(call.Body)}})
                             .toJson(QJsonDocument::Compact)};
        return {200,
                QJsonDocument(QJsonObject{{u"path"_s, call.Path}}).toJson(QJsonDocument::Compact)};
    }

    qsizetype Count(TRemoteCall::TKind kind) const {
        return std::count_if(FCalls.begin(), FCalls.end(),
                             [kind](const TRemoteCall &call) { return call.Kind == kind; });
    }

    std::vector<TRemoteCall> FCalls;
    std::chrono::milliseconds FBusy{0};

private slots:
    // Qt WebSockets is mapped only once a server is made: first, before the others make theirs.
    void loadedOnlyWhenOn() {
        const auto mapped = [] {
            QFile maps(u"/proc/self/maps"_s);
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebSockets");
        };
        QVERIFY(!mapped());
        const auto server = Start();
        QVERIFY(mapped());
    }

    void http_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<QString>("path"); // what the handler saw; null: nothing
        const QString bearer = u"Authorization: Bearer "_s + QString::fromLatin1(kToken);
        const QString v1 = u"http://127.0.0.1:PORT/api/v1"_s;
        QTest::newRow("POST with the bearer")
            << QStringList{u"-X"_s, u"POST"_s, u"-H"_s, bearer, v1 + u"/cameras/2/select"_s}
            << QByteArray() << 200 << QByteArray() << u"/cameras/2/select"_s;
        QTest::newRow("the prefix itself")
            << QStringList{u"-H"_s, bearer, v1} << QByteArray() << 200 << QByteArray() << u"/"_s;
        QTest::newRow("IPv6 loopback")
            << QStringList{u"-H"_s, bearer, u"http://[::1]:PORT/api/v1/state"_s} << QByteArray()
            << 200 << QByteArray() << u"/state"_s;
        QTest::newRow("Host localhost")
            << QStringList{u"-H"_s, bearer, u"-H"_s, u"Host: localhost:PORT"_s, v1 + u"/state"_s}
            << QByteArray() << 200 << QByteArray() << u"/state"_s;
        QTest::newRow("own origin")
            << QStringList{u"-H"_s, bearer, u"-H"_s, u"Origin: http://127.0.0.1:PORT"_s,
                           v1 + u"/state"_s}
            << QByteArray() << 200 << QByteArray() << u"/state"_s;
        QTest::newRow("body at the bound")
            << QStringList{u"-H"_s, bearer, u"--data-binary"_s, u"@-"_s, v1 + u"/presets"_s}
            << QByteArray(16 * 1024, 'x') << 200 << QByteArray() << u"/presets"_s;
        QTest::newRow("no token") << QStringList{v1 + u"/state"_s} << QByteArray() << 401
                                  << QByteArray("unauthorized") << QString();
        QTest::newRow("wrong token")
            << QStringList{u"-H"_s, u"Authorization: Bearer s3cret-token_012345678"_s,
                           v1 + u"/state"_s}
            << QByteArray() << 401 << QByteArray("unauthorized") << QString();
        QTest::newRow("wrong token in the query")
            << QStringList{v1 + u"/state?token=nope"_s} << QByteArray() << 401
            << QByteArray("unauthorized") << QString();
        QTest::newRow("foreign host")
            << QStringList{u"-H"_s, bearer, u"-H"_s, u"Host: cameras.example.com:PORT"_s,
                           v1 + u"/state"_s}
            << QByteArray() << 421 << QByteArray("wrong_host") << QString();
        QTest::newRow("host of another port")
            << QStringList{u"-H"_s, bearer, u"-H"_s, u"Host: 127.0.0.1:1"_s, v1 + u"/state"_s}
            << QByteArray() << 421 << QByteArray("wrong_host") << QString();
        QTest::newRow("foreign origin")
            << QStringList{u"-H"_s, bearer, u"-H"_s, u"Origin: http://cameras.example.com"_s,
                           v1 + u"/state"_s}
            << QByteArray() << 403 << QByteArray("wrong_origin") << QString();
        QTest::newRow("outside the prefix")
            << QStringList{u"-H"_s, bearer, u"http://127.0.0.1:PORT/api/v10/state"_s}
            << QByteArray() << 404 << QByteArray("not_found") << QString();
        QTest::newRow("PUT") << QStringList{u"-X"_s, u"PUT"_s, u"-H"_s, bearer, v1 + u"/state"_s}
                             << QByteArray() << 405 << QByteArray("method_not_allowed")
                             << QString();
        QTest::newRow("body past the bound")
            << QStringList{u"-H"_s, bearer, u"--data-binary"_s, u"@-"_s, v1 + u"/presets"_s}
            << QByteArray(16 * 1024 + 1, 'x') << 413 << QByteArray("body_too_large") << QString();
        QTest::newRow("headers past the bound")
            << QStringList{u"-H"_s, bearer, u"-H"_s, u"X-Fill: "_s + QString(8 * 1024, u'f'),
                           v1 + u"/state"_s}
            << QByteArray() << 431 << QByteArray("headers_too_large") << QString();
        QTest::newRow("a WebSocket path without the handshake")
            << QStringList{u"-H"_s, bearer, v1 + u"/ws"_s} << QByteArray() << 400
            << QByteArray("bad_request") << QString();
    }

    void http() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, error);
        QFETCH(QString, path);
        const auto server = Start();
        QCOMPARE(server->ListenError(), QString());
        const TReply reply = Curl(server->Port(), args, body);
        QCOMPARE(reply.Status, status);
        QCOMPARE(reply.Error(), error);
        QVERIFY(reply.Head.contains("Content-Type: application/json"));
        QVERIFY(!reply.Head.toLower().contains("access-control-"));
        if (path.isNull()) {
            QVERIFY(QJsonDocument::fromJson(reply.Body)[u"message"_s].isString());
            QCOMPARE(FCalls.size(), 0u);
            return;
        }
        QCOMPARE(FCalls.size(), 1u);
        QCOMPARE(FCalls[0].Kind, TRemoteCall::Request);
        QCOMPARE(FCalls[0].Path, path);
        QCOMPARE(FCalls[0].Body, body);
        QCOMPARE(QJsonDocument::fromJson(reply.Body)[u"path"_s].toString(), path);
    }

    // A surface that can only open a URL: the token in the query, which the handler does not see.
    void tokenInQuery() {
        const auto server = Start();
        const TReply reply =
            Curl(server->Port(),
                 {Url(server->Port(), u"/api/v1/cameras/2/presets/3/recall?speed=5&token="_s +
                                          QString::fromLatin1(kToken) + u"&name=Wide+shot%21"_s)});
        QCOMPARE(reply.Status, 200);
        QCOMPARE(FCalls.size(), 1u);
        QCOMPARE(FCalls[0].Method, "GET");
        QCOMPARE(FCalls[0].Path, u"/cameras/2/presets/3/recall"_s);
        const QList<std::pair<QString, QString>> query{{u"speed"_s, u"5"_s},
                                                       {u"name"_s, u"Wide shot!"_s}};
        QCOMPARE(FCalls[0].Query, query);
        QVERIFY(FCalls[0].TokenInQuery);
        QVERIFY(Curl(server->Port(),
                     {u"-H"_s, u"Authorization: Bearer "_s + QString::fromLatin1(kToken),
                      Url(server->Port(), u"/api/v1/state"_s)})
                    .Status == 200);
        QVERIFY(!FCalls[1].TokenInQuery);
    }

    // What no HTTP client sends: each refused before the handler.
    void malformed_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("error");
        const QByteArray host = "Host: 127.0.0.1:PORT\r\n";
        const QByteArray auth = Bearer();
        QTest::newRow("bare LF") << QByteArray("GET /api/v1/state HTTP/1.1\n" + host + "\n\n")
                                 << 400 << QByteArray("bad_request");
        QTest::newRow("folded header")
            << QByteArray("GET /api/v1/state HTTP/1.1\r\n" + host + auth + "X: a\r\n b\r\n\r\n")
            << 400 << QByteArray("bad_request");
        QTest::newRow("two hosts")
            << QByteArray("GET /api/v1/state HTTP/1.1\r\n" + host + host + auth + "\r\n") << 400
            << QByteArray("bad_request");
        QTest::newRow("chunked body")
            << QByteArray("POST /api/v1/state HTTP/1.1\r\n" + host + auth +
                          "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
            << 400 << QByteArray("bad_request");
        QTest::newRow("absolute target")
            << QByteArray("GET http://127.0.0.1:PORT/api/v1/state HTTP/1.1\r\n" + host + auth +
                          "\r\n")
            << 400 << QByteArray("bad_request");
        QTest::newRow("broken escape")
            << QByteArray("GET /api/v1/state%zz HTTP/1.1\r\n" + host + auth + "\r\n") << 400
            << QByteArray("bad_request");
        QTest::newRow("HTTP/0.9") << QByteArray("GET /api/v1/state\r\n\r\n") << 400
                                  << QByteArray("bad_request");
        QTest::newRow("binary") << QByteArray(
                                       "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15)
                                << 400 << QByteArray("bad_request");
    }

    void malformed() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QByteArray, error);
        const auto server = Start();
        bytes.replace("PORT", QByteArray::number(server->Port()));
        const TReply reply = ParseReply(Raw(server->Port(), bytes));
        QCOMPARE(reply.Status, status);
        QCOMPARE(reply.Error(), error);
        QVERIFY(reply.Head.contains("\r\nConnection: close"));
        QCOMPARE(FCalls.size(), 0u);
    }

    // A refusal before the body was read: the client still reads the answer,
    // however much of its body is still on the way.
    void refusedWhileSending() {
        const auto server = Start();
        const quint16 port = server->Port();
        for (int i = 0; i < 5; ++i) {
            const TReply reply =
                ParseReply(Raw(port, Request(port, "POST", "/api/v1/presets",
                                             Bearer() + "Content-Length: 1000000\r\n") +
                                         QByteArray(1000000, 'x')));
            QCOMPARE(reply.Status, 413);
            QCOMPARE(reply.Error(), "body_too_large");
        }
        QCOMPARE(FCalls.size(), 0u);
    }

    // Requests one after the other on one connection, sent together: answered in order.
    void pipelined() {
        const auto server = Start();
        const quint16 port = server->Port();
        const QByteArray bytes =
            Request(port, "GET", "/api/v1/one", Bearer()) +
            Request(port, "POST", "/api/v1/two", Bearer() + "Content-Length: 2\r\n") + "{}" +
            Request(port, "GET", "/api/v1/three", Bearer() + "Connection: close\r\n");
        const QByteArray read = Raw(port, bytes);
        QCOMPARE(read.count("HTTP/1.1 200 OK"), 3);
        QVERIFY(read.indexOf("/one") < read.indexOf("/two"));
        QVERIFY(read.indexOf("/two") < read.indexOf("/three"));
        QCOMPARE(FCalls.size(), 3u);
        QCOMPARE(FCalls[1].Body, "{}");
        // Each request is a session of its own.
        QVERIFY(FCalls[0].Session != FCalls[1].Session && FCalls[1].Session != FCalls[2].Session);
    }

    void wrongTokens() {
        const auto server = Start();
        const quint16 port = server->Port();
        for (int i = 0; i < 20; ++i)
            QCOMPARE(
                ParseReply(Raw(port, Request(port, "GET",
                                             "/api/v1/state?token=guess" + QByteArray::number(i))))
                    .Status,
                401);
        // Now even the right token waits, until the minute is over.
        const TReply reply = ParseReply(Raw(port, Request(port, "GET", "/api/v1/state", Bearer())));
        QCOMPARE(reply.Status, 429);
        QCOMPARE(reply.Error(), "too_many_attempts");
        const qsizetype at = reply.Head.indexOf("\r\nRetry-After: ");
        QVERIFY(at > 0);
        const int seconds = reply.Head.sliced(at + 15).split('\r').front().toInt();
        QVERIFY2(seconds > 50 && seconds <= 60, QByteArray::number(seconds));
        // Missing tokens are no guesses.
        QCOMPARE(FCalls.size(), 0u);
        const auto another = Start();
        for (int i = 0; i < 25; ++i)
            QCOMPARE(
                ParseReply(Raw(another->Port(), Request(another->Port(), "GET", "/api/v1/state")))
                    .Status,
                401);
        QCOMPARE(ParseReply(Raw(another->Port(),
                                Request(another->Port(), "GET", "/api/v1/state", Bearer())))
                     .Status,
                 200);
    }

    // Clients that hold a connection without finishing a request.
    void slow_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status"); // 0: closed without a word
        QTest::addColumn<int>("calls");
        QTest::newRow("says nothing") << QByteArray() << 0 << 0;
        QTest::newRow("half a head")
            << QByteArray("GET /api/v1/state HTTP/1.1\r\nHost: 12") << 408 << 0;
        QTest::newRow("half a body")
            << QByteArray("POST /api/v1/state HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" + Bearer() +
                          "Content-Length: 10\r\n\r\n{\"a\"")
            << 408 << 0;
        QTest::newRow("idle after a request")
            << QByteArray("GET /api/v1/state HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" + Bearer() +
                          "\r\n")
            << 200 << 1;
    }

    void slow() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(int, calls);
        const auto server = Start();
        bytes.replace("PORT", QByteArray::number(server->Port()));
        QElapsedTimer took;
        took.start();
        const QByteArray read = Raw(server->Port(), bytes, 5s);
        // Closed once the request time (0.5 s) ran out, well before the client's 5 s.
        QVERIFY2(took.elapsed() < 3000, QByteArray::number(took.elapsed()));
        QVERIFY(took.elapsed() >= 400);
        if (status == 0)
            QCOMPARE(read, QByteArray());
        else
            QCOMPARE(ParseReply(read).Status, status);
        QCOMPARE(FCalls.size(), std::size_t(calls));
    }

    // More connections than the bound, all idle: the oldest make room, and a
    // surface that comes last is answered.
    void manyConnections() {
        const auto server = Start();
        const quint16 port = server->Port();
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 40; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, port);
        }
        const auto closed = [&] {
            return std::count_if(idle.begin(), idle.end(), [](const auto &socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(closed() >= 32, 5000);
        const TReply reply =
            Curl(port, {u"-H"_s, u"Authorization: Bearer "_s + QString::fromLatin1(kToken),
                        Url(port, u"/api/v1/state"_s)});
        QCOMPARE(reply.Status, 200);
        QCOMPARE(FCalls.size(), 1u);
    }

    void webSocketMessages() {
        const auto server = Start();
        QStringList args{u"--header"_s, u"Authorization: Bearer "_s + QString::fromLatin1(kToken),
                         u"--answers"_s, u"20"_s};
        for (int i = 0; i < 20; ++i)
            args += {u"--send"_s, u"{\"id\":"_s + QString::number(i) + u'}'};
        TSurface surface(server->Port(), args);
        QCOMPARE(surface.Next()[u"open"_s].toBool(), true);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(surface.Next()[u"message"_s].toString(),
                     u"{\"echo\":\"{\\\"id\\\":"_s + QString::number(i) + u"}\"}"_s);
        QCOMPARE(surface.Next()[u"closed"_s].toInt(), 1000);
        QVERIFY(surface.Finish());
        QTRY_COMPARE(Count(TRemoteCall::Closed), 1);
        QTest::qWait(200);
        QCOMPARE(FCalls.size(), 21u);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(FCalls[i].Kind, TRemoteCall::Message);
            QCOMPARE(FCalls[i].Body, "{\"id\":" + QByteArray::number(i) + '}');
            QCOMPARE(FCalls[i].Session, FCalls[0].Session);
        }
        QCOMPARE(FCalls[20].Kind, TRemoteCall::Closed);
        QCOMPARE(FCalls[20].Session, FCalls[0].Session);
    }

    void webSocketHandshake_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<int>("status");
        const QByteArray upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                   "Sec-WebSocket-Version: 13\r\n";
        QTest::newRow("bearer") << QByteArray("/api/v1/ws") << QByteArray(upgrade + Bearer())
                                << 101;
        QTest::newRow("token in the query")
            << QByteArray("/api/v1/ws?token=" + kToken) << upgrade << 101;
        QTest::newRow("own origin")
            << QByteArray("/api/v1/ws")
            << QByteArray(upgrade + Bearer() + "Origin: http://127.0.0.1:PORT\r\n") << 101;
        QTest::newRow("no token") << QByteArray("/api/v1/ws") << upgrade << 401;
        QTest::newRow("foreign origin")
            << QByteArray("/api/v1/ws")
            << QByteArray(upgrade + Bearer() + "Origin: http://cameras.example.com\r\n") << 403;
        QTest::newRow("origin of another port")
            << QByteArray("/api/v1/ws")
            << QByteArray(upgrade + Bearer() + "Origin: http://127.0.0.1:1\r\n") << 403;
        QTest::newRow("other path")
            << QByteArray("/api/v1/state") << QByteArray(upgrade + Bearer()) << 404;
    }

    void webSocketHandshake() {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, fields);
        QFETCH(int, status);
        const auto server = Start();
        fields.replace("PORT", QByteArray::number(server->Port()));
        const QByteArray read = Raw(server->Port(), Request(server->Port(), "GET", target, fields),
                                    status == 101 ? 300ms : 5s);
        QCOMPARE(read.mid(9, 3).toInt(), status);
        if (status == 101) {
            QVERIFY(read.contains("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
            QVERIFY(!read.toLower().contains("access-control-"));
            // The socket went with the end of Raw: one Closed call.
            QTRY_COMPARE(Count(TRemoteCall::Closed), 1);
            QCOMPARE(FCalls.size(), 1u);
        } else {
            QTest::qWait(100);
            QCOMPARE(FCalls.size(), 0u);
        }
    }

    void webSocketLimits_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("message past the bound")
            << QStringList{u"--send"_s, QString(16 * 1024 + 1, u'x')} << 1009;
        QTest::newRow("binary message") << QStringList{u"--binary"_s, u"4"_s} << 1003;
    }

    void webSocketLimits() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const auto server = Start();
        TSurface surface(server->Port(),
                         QStringList{u"--header"_s,
                                     u"Authorization: Bearer "_s + QString::fromLatin1(kToken),
                                     u"--answers"_s, u"1"_s} +
                             args);
        QCOMPARE(surface.Next()[u"open"_s].toBool(), true);
        QCOMPARE(surface.Next()[u"closed"_s].toInt(), code);
        QVERIFY(surface.Finish());
        QTRY_COMPARE(Count(TRemoteCall::Closed), 1);
        QTest::qWait(100);
        QCOMPARE(FCalls.size(), 1u);
    }

    // A client that sends a frame right behind its handshake, in the same
    // packet, before the answer: the handshake is handed on once, and the
    // server goes on answering.
    void webSocketEarlyFrame() {
        const auto server = Start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->Port());
        QVERIFY(socket.waitForConnected(5000));
        const QByteArray text = "{\"id\":1}";
        const QByteArray mask = "\x11\x22\x33\x44";
        QByteArray frame = "\x81" + QByteArray(1, char(0x80 | text.size())) + mask;
        for (qsizetype i = 0; i < text.size(); ++i)
            frame += char(text[i] ^ mask[i % 4]);
        socket.write(Request(server->Port(), "GET", "/api/v1/ws",
                             "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                             "Sec-WebSocket-Version: 13\r\n" +
                                 Bearer()) +
                     frame);
        QTRY_VERIFY_WITH_TIMEOUT(socket.peek(12).startsWith("HTTP/1.1 101"), 5000);
        const quint16 port = server->Port();
        QCOMPARE(Curl(port, {u"-H"_s, u"Authorization: Bearer "_s + QString::fromLatin1(kToken),
                             Url(port, u"/api/v1/state"_s)})
                     .Status,
                 200);
        socket.abort();
        QTRY_COMPARE(Count(TRemoteCall::Closed), 1);
        QCOMPARE(Count(TRemoteCall::Request), 1);
    }

    // A surface that sends faster than the GUI thread answers, without bound:
    // past the messages that may wait, it is closed, and what it sent before
    // is still carried out, in order.
    void webSocketFlood() {
        TRemoteLimits limits = TestLimits();
        limits.WaitingMessages = 16;
        const auto server = Start(TRemoteListen::ThisComputer, limits);
        QStringList args{u"--header"_s, u"Authorization: Bearer "_s + QString::fromLatin1(kToken),
                         u"--answers"_s, u"100"_s};
        for (int i = 0; i < 100; ++i)
            args += {u"--send"_s, QString::number(i)};
        FBusy = 1500ms;
        TSurface surface(server->Port(), args);
        QCOMPARE(surface.Next()[u"open"_s].toBool(), true);
        QJsonObject line;
        for (int answers = 0; answers <= 100 && !line.contains(u"closed"_s); ++answers)
            line = surface.Next();
        QCOMPARE(line[u"closed"_s].toInt(), 1008);
        QTRY_COMPARE(Count(TRemoteCall::Closed), 1);
        QCOMPARE(FCalls.back().Kind, TRemoteCall::Closed);
        const qsizetype messages = Count(TRemoteCall::Message);
        QVERIFY2(messages >= 16 && messages < 100, QByteArray::number(messages));
        for (qsizetype i = 0; i < messages; ++i)
            QCOMPARE(FCalls[i].Body, QByteArray::number(i));
    }

    // A peer that answers no ping is closed within the silence, with one Closed call.
    void webSocketSilence() {
        const auto server = Start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->Port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(Request(server->Port(), "GET", "/api/v1/ws",
                             "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                             "Sec-WebSocket-Version: 13\r\n" +
                                 Bearer()));
        QTRY_VERIFY_WITH_TIMEOUT(socket.peek(12).startsWith("HTTP/1.1 101"), 5000);
        QElapsedTimer silent;
        silent.start();
        QTRY_COMPARE_WITH_TIMEOUT(Count(TRemoteCall::Closed), 1, 5000);
        QVERIFY2(silent.elapsed() >= 900 && silent.elapsed() < 4000,
                 QByteArray::number(silent.elapsed()));
        // And the connection goes, also without an answer to the close.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
        QCOMPARE(FCalls.size(), 1u);
    }

    void webSocketKilled() {
        const auto server = Start();
        TSurface surface(server->Port(),
                         {u"--header"_s, u"Authorization: Bearer "_s + QString::fromLatin1(kToken),
                          u"--send"_s, u"{}"_s, u"--answers"_s, u"1"_s, u"--hold"_s, u"30"_s});
        QCOMPARE(surface.Next()[u"open"_s].toBool(), true);
        QVERIFY(surface.Next().contains(u"message"_s));
        surface.Kill();
        QTRY_COMPARE(Count(TRemoteCall::Closed), 1);
        QTest::qWait(200);
        QCOMPARE(FCalls.size(), 2u);
    }

    // Events reach every open WebSocket, in order.
    void broadcast() {
        const auto server = Start();
        const QStringList args{u"--header"_s,
                               u"Authorization: Bearer "_s + QString::fromLatin1(kToken),
                               u"--events"_s, u"3"_s};
        TSurface one(server->Port(), args);
        TSurface two(server->Port(), args);
        QCOMPARE(one.Next()[u"open"_s].toBool(), true);
        QCOMPARE(two.Next()[u"open"_s].toBool(), true);
        // The handshake's answer can reach the client before its session is listed.
        QTest::qWait(100);
        for (int i = 0; i < 3; ++i)
            server->Broadcast("{\"event\":" + QByteArray::number(i) + '}');
        for (TSurface *surface : {&one, &two})
            for (int i = 0; i < 3; ++i)
                QCOMPARE(surface->Next()[u"message"_s].toString(),
                         u"{\"event\":"_s + QString::number(i) + u'}');
    }

    // "New token": the old one is refused from now on, its WebSockets are closed.
    void newToken() {
        const auto server = Start();
        TSurface surface(server->Port(),
                         {u"--header"_s, u"Authorization: Bearer "_s + QString::fromLatin1(kToken),
                          u"--hold"_s, u"30"_s});
        QCOMPARE(surface.Next()[u"open"_s].toBool(), true);
        QTest::qWait(100);
        server->SetToken("renewed");
        QCOMPARE(surface.Next()[u"closed"_s].toInt(), 1008);
        QTRY_COMPARE(Count(TRemoteCall::Closed), 1);
        const quint16 port = server->Port();
        QCOMPARE(Curl(port, {u"-H"_s, u"Authorization: Bearer "_s + QString::fromLatin1(kToken),
                             Url(port, u"/api/v1/state"_s)})
                     .Status,
                 401);
        QCOMPARE(
            Curl(port, {u"-H"_s, u"Authorization: Bearer renewed"_s, Url(port, u"/api/v1/state"_s)})
                .Status,
            200);
    }

    // This computer only: nothing but loopback's 127.0.0.1 and ::1; the
    // network: every address, and a Host that names none of this machine's
    // addresses is still refused.
    void access() {
        {
            const auto server = Start(TRemoteListen::ThisComputer);
            QTcpSocket other;
            other.connectToHost(QHostAddress(u"127.0.0.2"_s), server->Port());
            QVERIFY(!other.waitForConnected(2000));
        }
        const auto server = Start(TRemoteListen::Network);
        const quint16 port = server->Port();
        const QByteArray asked =
            Request(port, "GET", "/api/v1/state", Bearer() + "Connection: close\r\n");
        QCOMPARE(ParseReply(Raw(port, asked, 5s, QHostAddress(u"127.0.0.2"_s))).Status, 200);
        QCOMPARE(ParseReply(Raw(port, asked, 5s, QHostAddress(u"::1"_s))).Status, 200);
        QByteArray misnamed = asked;
        misnamed.replace("Host: 127.0.0.1:", "Host: 127.0.0.2:");
        const TReply reply = ParseReply(Raw(port, misnamed, 5s, QHostAddress(u"127.0.0.2"_s)));
        QCOMPARE(reply.Status, 421);
        QCOMPARE(FCalls.size(), 2u);
        // A WebSocket through the socket of every address, which sees IPv4 peers mapped into IPv6.
        TSurface surface(port,
                         {u"--header"_s, u"Authorization: Bearer "_s + QString::fromLatin1(kToken),
                          u"--send"_s, u"{}"_s, u"--answers"_s, u"1"_s});
        QCOMPARE(surface.Next()[u"open"_s].toBool(), true);
        QCOMPARE(surface.Next()[u"message"_s].toString(), u"{\"echo\":\"{}\"}"_s);
        QVERIFY(surface.Finish());
        QTRY_COMPARE(Count(TRemoteCall::Closed), 1);
    }

    void listenErrors() {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        TRemoteServer server(
            TRemoteListen{TRemoteListen::ThisComputer, taken.serverPort()}, kToken,
            [](const TRemoteCall &) { return TRemoteAnswer(); }, TestLimits(),
            RemoteModulePaths(QCoreApplication::applicationDirPath()));
        QVERIFY(!server.ListenError().isEmpty());
        QCOMPARE(server.Port(), 0);
        TRemoteServer without(TRemoteListen{}, kToken,
                              [](const TRemoteCall &) { return TRemoteAnswer(); }, TestLimits(),
                              {u"/nonexistent/tellvane_remote_server.so"_s});
        QVERIFY(without.ListenError().contains(u"/nonexistent/"_s));
    }
};

QTEST_GUILESS_MAIN(TestRemoteServer)
#include "tst_remoteserver.moc"
