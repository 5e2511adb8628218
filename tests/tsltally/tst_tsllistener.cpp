// The TSL listener on loopback: a real sender over UDP and TCP, hostile
// packets and a flood that leave the GUI thread free and the tally right, the
// senders' limit, and a stop that is quick and leaves nothing stale.

#include "tslbytes.h"
#include "tsltallysource.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr TTally U = TTally::Unknown, O = TTally::Off, V = TTally::Preview, P = TTally::Program;
constexpr TTslLamp Off = TTslLamp::Off, Red = TTslLamp::Red, Green = TTslLamp::Green;
constexpr int Patience = 5000; // ms, for what arrives over loopback

// Camera 1 at screen 0 index 1, camera 2 at screen 0 index 2, camera 3 at screen 5 index 1.
TTslListenerSetup Setup(TTslTransport transport = TTslTransport::Both,
                        TTslProgramSide side = TTslProgramSide::Left) {
    TTslListenerSetup setup;
    setup.Address = QHostAddress::LocalHost;
    setup.Transport = transport;
    setup.Program = side;
    setup.Cameras = {{1, 0, 1}, {2, 0, 2}, {3, 5, 1}};
    return setup;
}

QByteArray Packet(quint16 screen, quint16 index, TTslLamp left, TTslLamp right = TTslLamp::Off) {
    return TslBytes(screen, {{index, TslControl(left, right), "Cam"}});
}

// Sends datagrams from a plain socket, as fast as asked, off the GUI thread.
class TDatagramSender {
public:
    explicit TDatagramSender(quint16 port)
        : FFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        FTo.sin_family = AF_INET;
        FTo.sin_port = htons(port);
        FTo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~TDatagramSender() { ::close(FFd); }
    bool Send(const QByteArray &bytes) const {
        return sendto(FFd, bytes.constData(), std::size_t(bytes.size()), 0,
                      reinterpret_cast<const sockaddr *>(&FTo), sizeof FTo) == bytes.size();
    }

private:
    int FFd;
    sockaddr_in FTo{};
};

// The longest time the GUI thread went without running a 1 ms timer.
class TStallMeter {
public:
    TStallMeter() {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer,
                         [this] { FLongest = std::max(FLongest, FSince.restart()); });
        FSince.start();
        FTimer.start();
    }
    qint64 LongestMs() const { return FLongest; }

private:
    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FLongest = 0;
};

} // namespace

class TestTslListener : public QObject {
    Q_OBJECT

private slots:
    void realSender_data();
    void realSender();
    void hostileDatagrams_data();
    void hostileDatagrams();
    void hostileStream();
    void floodLeavesTheWindowFree();
    void sendersLimited();
    void portTaken();
    void ipv6Loopback();
    void stopLeavesNothingStale();
};

void TestTslListener::realSender_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("side");
    QTest::newRow("UDP, left") << u"udp"_s << int(TTslProgramSide::Left);
    QTest::newRow("UDP, right") << u"udp"_s << int(TTslProgramSide::Right);
    QTest::newRow("UDP wrapped as a stream") << u"udpdle"_s << int(TTslProgramSide::Left);
    QTest::newRow("TCP, left") << u"tcp"_s << int(TTslProgramSide::Left);
    QTest::newRow("TCP, right") << u"tcp"_s << int(TTslProgramSide::Right);
}

void TestTslListener::realSender() {
    QFETCH(QString, how);
    QFETCH(int, side);
    const QString node = QStringLiteral(TSL_NODE);
    const QString module = QStringLiteral(TSL_SENDER_MODULE);
    if (!QFileInfo(node).isExecutable())
        QFAIL("no node program: install nodejs (scripts/common.sh)");
    if (!QFileInfo::exists(module + u"/package.json"_s))
        QFAIL("no tsl-umd-v5 package: the tsltally_fetch_sender test fetches it");

    TTallyBoard board;
    TTslTallySource source(board, Setup(TTslTransport::Both, TTslProgramSide(side)));
    QVERIFY2(source.Listener().Failure().isEmpty(), qPrintable(source.Listener().Failure()));
    const quint16 port =
        how == u"tcp"_s ? source.Listener().TcpPort() : source.Listener().UdpPort();
    QVERIFY(port != 0);

    QProcess sender;
    sender.setProgram(node);
    sender.setArguments({QStringLiteral(TSL_SENDER_SCRIPT), module});
    sender.start();
    QVERIFY(sender.waitForStarted(Patience));
    // One tally after the other, each seen before the next goes (TCP connects for each).
    const auto send = [&](int screen, int index, int program, int other) {
        const bool left = TTslProgramSide(side) == TTslProgramSide::Left;
        sender.write(u"%1 %2 %3 %4 %5 %6\n"_s.arg(how)
                         .arg(port)
                         .arg(screen)
                         .arg(index)
                         .arg(left ? program : other)
                         .arg(left ? other : program)
                         .toLatin1());
    };
    send(0, 1, 1, 2); // red on program's side: camera 1 on air, whatever the other lamp
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(1), P, Patience);
    send(0, 2, 2, 0);
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(2), V, Patience);
    send(5, 1, 3, 0); // amber: on program and preview
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(3), P, Patience);
    send(0, 1, 0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(1), O, Patience);
    QCOMPARE(board.Of(2), V);
    QCOMPARE(board.Of(3), P);
    QCOMPARE(board.Said(TTallySource::Tsl, 2), V);
    sender.closeWriteChannel();
    QVERIFY(sender.waitForFinished(Patience));
    QCOMPARE(sender.exitCode(), 0);
    QCOMPARE(sender.readAllStandardOutput().count("sent"), 4);
    // The TCP sender hung up after each: what it said stays.
    QCOMPARE(board.Of(2), V);
}

void TestTslListener::hostileDatagrams_data() {
    QTest::addColumn<QByteArray>("datagram");
    // Each would put camera 1 off air were it taken.
    const QByteArray off = Packet(0, 1, Off);
    QTest::newRow("count too small") << QByteArray(off).replace(0, 1, "\x03");
    QTest::newRow("count too large") << QByteArray(off).replace(0, 1, "\x7F");
    QTest::newRow("cut") << off.first(off.size() - 2);
    QTest::newRow("64 KiB") << QByteArray(Packet(0, 1, Off) + QByteArray(65507 - off.size(), 'x'));
    QTest::newRow("64 KiB, counted")
        << TslBytes(0, {{1, TslControl(Off, Off), QByteArray(65507 - 12, 'x')}});
    QTest::newRow("version 1") << TslBytes(0, {{1, TslControl(Off, Off)}}, 1);
    QTest::newRow("screen control") << TslBytes(0, {{1, TslControl(Off, Off)}}, 0, 0x02);
    QTest::newRow("unknown screen") << Packet(77, 1, Off);
    QTest::newRow("unknown index") << Packet(0, 0x1234, Off);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a wrapped packet cut") << TslStuffed(off).first(8);
}

void TestTslListener::hostileDatagrams() {
    QFETCH(QByteArray, datagram);
    TTallyBoard board;
    TTslTallySource source(board, Setup(TTslTransport::Udp));
    TDatagramSender sender(source.Listener().UdpPort());
    QVERIFY(sender.Send(Packet(0, 1, Red)));
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(1), P, Patience);
    QVERIFY(sender.Send(datagram));
    // A datagram after it on the same way: once it is in, the hostile one was read before it.
    QVERIFY(sender.Send(Packet(0, 2, Green)));
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(2), V, Patience);
    QCOMPARE(board.Of(1), P);
    QCOMPARE(board.Of(3), U);
}

void TestTslListener::hostileStream() {
    TTallyBoard board;
    TTslTallySource source(board, Setup(TTslTransport::Tcp));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, source.Listener().TcpPort());
    QVERIFY(socket.waitForConnected(Patience));
    const QByteArray off = Packet(0, 1, Off);
    socket.write(TslStuffed(Packet(0, 1, Red)));
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(1), P, Patience);
    // Unframed bytes, a bare packet, 64 KiB counted, a cut packet, a bad
    // version, a bad DLE: none of them is taken, and the stream goes on.
    socket.write(QByteArray(4096, '\x01'));
    socket.write(off);
    socket.write(TslStuffed(TslBytes(0, {{1, TslControl(Off, Off), QByteArray(65535 - 10, 'x')}})));
    socket.write(TslStuffed(off).first(7));
    socket.write(TslStuffed(TslBytes(0, {{1, TslControl(Off, Off)}}, 3)));
    socket.write(QByteArray(TslStuffed(off)).insert(5, "\xFE\x07"_ba));
    socket.write(TslStuffed(Packet(0, 2, Green)));
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(2), V, Patience);
    QCOMPARE(board.Of(1), P);
    // The packet after all of that, in pieces of one byte.
    for (const char byte : TslStuffed(Packet(5, 1, Green))) {
        socket.write(&byte, 1);
        QVERIFY(socket.waitForBytesWritten(Patience));
    }
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(3), V, Patience);
    QCOMPARE(board.Of(1), P);
}

void TestTslListener::floodLeavesTheWindowFree() {
    // 10,000 packets a second for half a second, one in ten of them hostile,
    // camera 1 flipping between on and off air with each good one.
    TTallyBoard board;
    int changes = 0;
    QObject context;
    connect(&board, &TTallyBoard::Changed, &context, [&](int, TTally) { ++changes; });
    TTslTallySource source(board, Setup(TTslTransport::Udp));
    const quint16 port = source.Listener().UdpPort();
    const std::uint64_t wakeUpsBefore = TMailboxBase::WakeUpsPosted();
    constexpr int Packets = 5000;
    std::atomic<int> sent{0};
    TStallMeter stalls;
    std::thread flood([&] {
        const TDatagramSender sender(port);
        const QByteArray on = Packet(0, 1, Red), off = Packet(0, 1, Off);
        const QByteArray hostile = QByteArray(on).replace(2, 1, "\x09");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Packets; ++i) {
            std::this_thread::sleep_until(start + i * 100us);
            const QByteArray &packet = i % 10 == 9 ? hostile : i % 2 ? off : on;
            if (sender.Send(packet))
                sent.fetch_add(1);
        }
        // The last word: on air.
        sender.Send(on);
    });
    // A free event loop, as the window's: qWait would sleep between its turns.
    QElapsedTimer took;
    took.start();
    QEventLoop loop;
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [&] {
        if (sent.load() == Packets || took.elapsed() > 20'000)
            loop.quit();
    });
    check.start(10);
    loop.exec();
    const qint64 longestStall = stalls.LongestMs();
    const qint64 flooded = took.elapsed();
    const std::uint64_t wakeUps = TMailboxBase::WakeUpsPosted() - wakeUpsBefore;
    flood.join();
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(1), P, Patience);
    QTest::qWait(50);
    QCOMPARE(board.Of(1), P);
    qInfo("%d packets in %lld ms: %llu wake-ups, %d changes, GUI thread's longest stall %lld ms",
          sent.load(), flooded, static_cast<unsigned long long>(wakeUps), changes, longestStall);
    // At most one hand-over per interval, however many packets: not one per packet.
    const std::uint64_t bound = std::uint64_t(flooded / TTslListener::PostInterval.count()) + 10;
    QVERIFY2(wakeUps <= bound, qPrintable(u"%1 wake-ups, bound %2"_s.arg(wakeUps).arg(bound)));
    QVERIFY(wakeUps < std::uint64_t(Packets) / 10);
    // The window stays responsive: far below a frame's worth of work per wake-up.
    QVERIFY2(longestStall < 250, qPrintable(QString::number(longestStall)));
}

void TestTslListener::sendersLimited() {
    TTallyBoard board;
    TTslTallySource source(board, Setup(TTslTransport::Tcp));
    const quint16 port = source.Listener().TcpPort();
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i <= TTslListener::MaxTcpSenders; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket->waitForConnected(Patience));
        // Accepted in this order, each heard from once.
        socket->write(TslStuffed(Packet(0, 2, i % 2 ? Green : Off)));
        QTRY_COMPARE_WITH_TIMEOUT(board.Of(2), i % 2 ? V : O, Patience);
        sockets.push_back(std::move(socket));
    }
    // One more than the limit: the one heard from longest ago gave its place.
    QTRY_COMPARE_WITH_TIMEOUT(sockets.front()->state(), QAbstractSocket::UnconnectedState,
                              Patience);
    for (std::size_t i = 1; i < sockets.size(); ++i)
        QCOMPARE(sockets[i]->state(), QAbstractSocket::ConnectedState);
    sockets.back()->write(TslStuffed(Packet(0, 1, Red)));
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(1), P, Patience);
}

void TestTslListener::portTaken() {
    QUdpSocket taken;
    QVERIFY(taken.bind(QHostAddress::LocalHost, 0));
    TTslListenerSetup setup = Setup(TTslTransport::Udp);
    setup.Port = taken.localPort();
    TTallyBoard board;
    TTslTallySource source(board, setup);
    QCOMPARE(source.Listener().UdpPort(), quint16(0));
    QVERIFY2(source.Listener().Failure().startsWith(u"UDP port %1: "_s.arg(setup.Port)),
             qPrintable(source.Listener().Failure()));
    // Both asked for, TCP still opens on that port.
    setup.Transport = TTslTransport::Both;
    TTslTallySource both(board, setup);
    QCOMPARE(both.Listener().UdpPort(), quint16(0));
    QCOMPARE(both.Listener().TcpPort(), setup.Port);
}

void TestTslListener::ipv6Loopback() {
    TTslListenerSetup setup = Setup();
    setup.Address = QHostAddress::LocalHostIPv6;
    TTallyBoard board;
    TTslTallySource source(board, setup);
    if (source.Listener().UdpPort() == 0 && source.Listener().TcpPort() == 0)
        QSKIP(qPrintable(u"no IPv6 loopback here: "_s + source.Listener().Failure()));
    QVERIFY2(source.Listener().Failure().isEmpty(), qPrintable(source.Listener().Failure()));
    QUdpSocket udp;
    QCOMPARE(udp.writeDatagram(Packet(0, 1, Red), QHostAddress::LocalHostIPv6,
                               source.Listener().UdpPort()),
             Packet(0, 1, Red).size());
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(1), P, Patience);
    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress::LocalHostIPv6, source.Listener().TcpPort());
    QVERIFY(tcp.waitForConnected(Patience));
    tcp.write(TslStuffed(Packet(0, 2, Green)));
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(2), V, Patience);
    // Bound to ::1 alone: IPv4's loopback is not it.
    QUdpSocket v4;
    v4.writeDatagram(Packet(5, 1, Red), QHostAddress::LocalHost, source.Listener().UdpPort());
    QTest::qWait(100);
    QCOMPARE(board.Of(3), U);
}

void TestTslListener::stopLeavesNothingStale() {
    TTallyBoard board;
    board.Set(TTallySource::Obs, 2, V);
    auto source = std::make_unique<TTslTallySource>(board, Setup());
    TDatagramSender sender(source->Listener().UdpPort());
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, source->Listener().TcpPort());
    QVERIFY(idle.waitForConnected(Patience));
    QVERIFY(sender.Send(Packet(0, 1, Red)));
    QVERIFY(sender.Send(Packet(0, 2, Red)));
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(2), P, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(board.Of(1), P, Patience);
    // A packet on its way as it stops: never delivered after.
    QVERIFY(sender.Send(Packet(5, 1, Red)));
    QElapsedTimer took;
    took.start();
    source.reset();
    QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(board.Of(1), U);
    QCOMPARE(board.Of(2), V); // OBS's word, now alone
    QTest::qWait(50);
    QCOMPARE(board.Of(3), U);
    QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, Patience);
}

QTEST_GUILESS_MAIN(TestTslListener)
#include "tst_tsllistener.moc"
