// Servers of the test's own that answer as no OBS should: the client says so
// once, every camera stays unknown, and nothing waits on them.

#include "obstally.h"
#include "tallyboard.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace Qt::StringLiterals;

namespace {
// What the server sends as soon as a client is in.
enum class TBehaviour { Garbage, OldProtocol, Silent, TooLong, LoginThenGarbage };
} // namespace

Q_DECLARE_METATYPE(TBehaviour)

class TestObsHostile : public QObject {
    Q_OBJECT

private slots:
    // First: no other test of this process has loaded the module yet.
    void noAddressLoadsNothing();
    void hostileServer_data();
    void hostileServer();
    void nothingListens();
};

namespace {
// A port of this machine where nothing listens any more.
quint16 ClosedPort() {
    QWebSocketServer closed(u"closed"_s, QWebSocketServer::NonSecureMode);
    return closed.listen(QHostAddress::LocalHost, 0) ? closed.serverPort() : 0;
}

bool ModuleMapped() {
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("tellvane_obstally_socket");
}
} // namespace

void TestObsHostile::noAddressLoadsNothing() {
    TTallyBoard board;
    TObsTally tally(board);
    QSignalSpy told(&tally, &TObsTally::StatusChanged);
    tally.SetCameraSources({{1, {u"Cam 1"_s}}});
    tally.Open(QString(), 4455, u"x"_s);
    QCOMPARE(tally.Status(), TObsStatus::Off);
    QVERIFY(told.isEmpty());
    QVERIFY(!ModuleMapped());
    const quint16 port = ClosedPort();
    QVERIFY(port != 0);
    tally.Open(u"127.0.0.1"_s, port, u"x"_s);
    QVERIFY(ModuleMapped());
}

void TestObsHostile::hostileServer_data() {
    QTest::addColumn<TBehaviour>("behaviour");
    QTest::addColumn<TObsStatus>("status");
    QTest::addColumn<int>("within"); // ms
    const int soon = 3000;
    const int silent = int((TObsTally::kSilentAtMost + TObsTally::kPingEvery).count()) + 2000;
    QTest::newRow("not JSON") << TBehaviour::Garbage << TObsStatus::Unsupported << soon;
    QTest::newRow("an older protocol")
        << TBehaviour::OldProtocol << TObsStatus::Unsupported << soon;
    QTest::newRow("a message beyond the bound") << TBehaviour::TooLong << TObsStatus::Lost << soon;
    QTest::newRow("garbage after the login")
        << TBehaviour::LoginThenGarbage << TObsStatus::Unsupported << soon;
    QTest::newRow("silent") << TBehaviour::Silent << TObsStatus::Lost << silent;
}

void TestObsHostile::hostileServer() {
    QFETCH(TBehaviour, behaviour);
    QFETCH(TObsStatus, status);
    QFETCH(int, within);
    QWebSocketServer server(u"hostile"_s, QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    int clients = 0;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    connect(&server, &QWebSocketServer::newConnection, this, [&] {
        while (QWebSocket *socket = server.nextPendingConnection()) {
            ++clients;
            sockets.emplace_back(socket);
            switch (behaviour) {
            case TBehaviour::Garbage:
                socket->sendTextMessage(u"{\"op\":0,"_s);
                break;
            case TBehaviour::OldProtocol:
                socket->sendTextMessage(u"{\"op\":0,\"d\":{\"rpcVersion\":0}}"_s);
                break;
            case TBehaviour::TooLong:
                socket->sendBinaryMessage(QByteArray(kMaxObsMessage + 1, ' '));
                break;
            case TBehaviour::LoginThenGarbage:
                socket->sendTextMessage(u"{\"op\":0,\"d\":{\"rpcVersion\":1}}"_s);
                connect(socket, &QWebSocket::textMessageReceived, socket, [socket] {
                    socket->sendTextMessage(u"{\"op\":2,\"d\":{\"negotiatedRpcVersion\":1}}"_s);
                    socket->sendTextMessage(u"{\"op\":9,\"d\":[]}"_s);
                });
                break;
            case TBehaviour::Silent:
                break;
            }
        }
    });

    TTallyBoard board;
    TObsTally tally(board);
    QSignalSpy told(&tally, &TObsTally::StatusChanged);
    tally.SetCameraSources({{1, {u"Cam 1"_s}}});
    tally.Open(u"127.0.0.1"_s, server.serverPort(), u"x"_s);
    QTRY_COMPARE_WITH_TIMEOUT(tally.Status(), status, within);
    QCOMPARE(board.Of(1), TTally::Unknown);
    // It tries again, bounded, and tells nothing new.
    QTRY_VERIFY_WITH_TIMEOUT(clients >= 2, within + int(TObsTally::kReconnectAtMost.count()));
    QCOMPARE(told.size(), 2); // Connecting, then what went wrong
    QCOMPARE(board.Of(1), TTally::Unknown);
}

void TestObsHostile::nothingListens() {
    const quint16 port = ClosedPort();
    QVERIFY(port != 0);
    TTallyBoard board;
    TObsTally tally(board);
    tally.SetCameraSources({{1, {u"Cam 1"_s}}});
    tally.Open(u"127.0.0.1"_s, port, u"x"_s);
    QTRY_COMPARE_WITH_TIMEOUT(tally.Status(), TObsStatus::Lost, 3000);
    QCOMPARE(board.Of(1), TTally::Unknown);
    QVERIFY(ObsStatusLine(TObsStatus::Lost, tally.Address()).contains(u"127.0.0.1:"_s));
}

QTEST_GUILESS_MAIN(TestObsHostile)
#include "tst_obshostile.moc"
