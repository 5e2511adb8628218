// TSL UMD 5.0 packets: what a packet says, what is refused, the stream's
// framing at every split, and what the lamps tell of the cameras.

#include "tslbytes.h"
#include "tslmapping.h"
#include "tslpacket.h"
#include "tsltallysource.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(TTslFault)
Q_DECLARE_METATYPE(TTslPacket)

namespace {

constexpr TTslLamp Off = TTslLamp::Off, Red = TTslLamp::Red, Green = TTslLamp::Green,
                   Amber = TTslLamp::Amber;

// Index 0x01FE and screen 0xFE03 put a DLE in the packet's numbers.
const QByteArray Typical = TslBytes(
    0xFE03, {{0x01FE, TslControl(Red, Green), "Cam 1"}, {7, TslControl(Off, Amber, Red), {}}});
const TTslPacket TypicalPacket{0xFE03, {{0x01FE, Green, Off, Red}, {7, Amber, Red, Off}}};

} // namespace

class TestTslPacket : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void streamAtEverySplit_data();
    void streamAtEverySplit();
    void streamResynchronises_data();
    void streamResynchronises();
    void datagram_data();
    void datagram();
    void tallies_data();
    void tallies();
    void setupFromConfig();
    void bindAddresses_data();
    void bindAddresses();
};

void TestTslPacket::parse_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TTslFault>("fault");
    QTest::addColumn<TTslPacket>("packet");

    using F = TTslFault;
    QTest::newRow("two displays") << Typical << F::None << TypicalPacket;
    QTest::newRow("no display") << TslBytes(3, {}) << F::None << TTslPacket{3, {}};
    QTest::newRow("UTF-16 text") << TslBytes(0, {{2, TslControl(Green, Off), "C\0a\0m\0"_ba}}, 0,
                                             0x01)
                                 << F::None << TTslPacket{0, {{2, Off, Off, Green}}};
    QTest::newRow("text bytes not counted in the lamps")
        << TslBytes(1, {{1, 0xFF, "\xFE\xFE\x02\xFF"}}) << F::None
        << TTslPacket{1, {{1, Amber, Amber, Amber}}};
    QTest::newRow("every screen, every display")
        << TslBytes(0xFFFF, {{0xFFFF, TslControl(Red, Off)}}) << F::None
        << TTslPacket{0xFFFF, {{0xFFFF, Off, Off, Red}}};
    // Reserved bits 8-14 of the control word leave the lamps as they are.
    QTest::newRow("reserved control bits")
        << TslBytes(0, {{4, quint16(0x7F00 | TslControl(Green, Red))}}) << F::None
        << TTslPacket{0, {{4, Red, Off, Green}}};

    QTest::newRow("empty") << QByteArray() << F::TooShort << TTslPacket{};
    QTest::newRow("byte count alone") << "\x04\x00"_ba << F::TooShort << TTslPacket{};
    QTest::newRow("head cut") << Typical.first(5) << F::TooShort << TTslPacket{};
    QTest::newRow("count one short")
        << TslBytes(0, {{1, 0}}, 0, 0, 9) << F::CountMismatch << TTslPacket{};
    QTest::newRow("count one over")
        << TslBytes(0, {{1, 0}}, 0, 0, 11) << F::CountMismatch << TTslPacket{};
    QTest::newRow("count zero") << TslBytes(0, {}, 0, 0, 0) << F::CountMismatch << TTslPacket{};
    QTest::newRow("count of 64 KiB")
        << TslBytes(0, {}, 0, 0, 0xFFFF) << F::CountMismatch << TTslPacket{};
    QTest::newRow("bytes after the count")
        << QByteArray(Typical + '\0') << F::CountMismatch << TTslPacket{};
    QTest::newRow("larger than 2048 bytes")
        << TslBytes(0, {{1, 0, QByteArray(2048 - 6 - 6 + 1, 'x')}}) << F::TooLarge << TTslPacket{};
    QTest::newRow("version 5.01") << TslBytes(0, {{1, 0}}, 1) << F::Version << TTslPacket{};
    QTest::newRow("version 255") << TslBytes(0, {{1, 0}}, 255) << F::Version << TTslPacket{};
    QTest::newRow("reserved flag") << TslBytes(0, {{1, 0}}, 0, 0x04) << F::Flags << TTslPacket{};
    QTest::newRow("top flag") << TslBytes(0, {{1, 0}}, 0, 0x80) << F::Flags << TTslPacket{};
    QTest::newRow("screen control")
        << TslBytes(0, {{1, 0}}, 0, 0x02) << F::ScreenControl << TTslPacket{};
    // The second message's control data has no length to skip it by: the packet goes whole.
    QTest::newRow("display control data")
        << TslBytes(0, {{1, TslControl(Red, Off)}, {2, quint16(0x8000 | TslControl(Red, Off))}})
        << F::ControlData << TTslPacket{};
    // Every cut of a display message, the byte count made to match.
    const QByteArray whole = TslBytes(9, {{1, TslControl(Red, Off), "ab"}});
    for (qsizetype keep = 7; keep < whole.size(); ++keep) {
        QByteArray cut = whole.first(keep);
        cut[0] = char(keep - 2);
        QTest::addRow("display cut to %d bytes", int(keep - 6))
            << cut << F::DisplayCut << TTslPacket{};
    }
    QTest::newRow("text longer than the packet")
        << TslBytes(0, {{1, 0, "ab"}}).replace(10, 2, "\xFF\xFF"_ba) << F::DisplayCut
        << TTslPacket{};
}

void TestTslPacket::parse() {
    QFETCH(QByteArray, bytes);
    QFETCH(TTslFault, fault);
    QFETCH(TTslPacket, packet);
    // Out of a larger buffer, so that a read past the end would show under the sanitizers.
    const QByteArray padded = QByteArray(bytes + QByteArray(64, '\x01'));
    const TTslParsed parsed = ParseTslPacket(QByteArrayView(padded).first(bytes.size()));
    QCOMPARE(parsed.Fault, fault);
    QCOMPARE(parsed.Packet, packet);
}

void TestTslPacket::streamAtEverySplit_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<QByteArray>>("packets");
    const QByteArray second = TslBytes(0xFEFE, {{0xFEFE, 0xFEFE, "\xFE"}});
    QTest::newRow("one") << TslStuffed(Typical) << QList<QByteArray>{Typical};
    QTest::newRow("two back to back, DLEs everywhere")
        << QByteArray(TslStuffed(Typical) + TslStuffed(second))
        << QList<QByteArray>{Typical, second};
    QTest::newRow("noise before and between")
        << QByteArray("\x00\xFF\x02\xFE\xFE\x02"_ba + TslStuffed(Typical) + "zz\x02"_ba +
                      TslStuffed(second))
        << QList<QByteArray>{Typical, second};
    QTest::newRow("a start cuts a packet short")
        << QByteArray(TslStuffed(Typical).first(9) + TslStuffed(second))
        << QList<QByteArray>{second};
    QTest::newRow("a DLE before neither DLE nor STX drops the packet")
        << QByteArray(TslStuffed(Typical).insert(6, "\xFE\x41"_ba) + TslStuffed(second))
        << QList<QByteArray>{second};
    // The count says 64 KiB: skipped without keeping it, up to the next start.
    QTest::newRow("too large a count") << QByteArray(TslStuffed(TslBytes(0, {}, 0, 0, 0x7FFF)) +
                                                     QByteArray(3000, 'x') + TslStuffed(second))
                                       << QList<QByteArray>{second};
    QTest::newRow("a packet too short is still handed over")
        << TslStuffed("\x01\x00\x00"_ba) << QList<QByteArray>{"\x01\x00\x00"_ba};
}

void TestTslPacket::streamAtEverySplit() {
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, packets);
    {
        TTslStreamDecoder decoder;
        QCOMPARE(decoder.Feed(stream), packets);
    }
    for (qsizetype at = 0; at <= stream.size(); ++at) {
        TTslStreamDecoder decoder;
        QList<QByteArray> got = decoder.Feed(QByteArrayView(stream).first(at));
        got += decoder.Feed(QByteArrayView(stream).sliced(at));
        QCOMPARE(got, packets);
    }
    TTslStreamDecoder decoder;
    QList<QByteArray> got;
    for (const char byte : stream)
        got += decoder.Feed(QByteArrayView(&byte, 1));
    QCOMPARE(got, packets);
}

void TestTslPacket::streamResynchronises_data() {
    QTest::addColumn<QByteArray>("garbage");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("a lone DLE") << "\xFE"_ba;
    QTest::newRow("a start and a cut packet") << TslStuffed(Typical).first(12);
    QTest::newRow("a start and a count only") << "\xFE\x02\x10"_ba;
    QTest::newRow("DLEs") << QByteArray(101, '\xFE');
    QTest::newRow("64 KiB of noise") << QByteArray(65536, '\x55');
}

void TestTslPacket::streamResynchronises() {
    // Whatever came before, a whole packet after a start is read.
    QFETCH(QByteArray, garbage);
    TTslStreamDecoder decoder;
    const QList<QByteArray> got = decoder.Feed(QByteArray(garbage + TslStuffed(Typical)));
    QVERIFY(!got.isEmpty());
    QCOMPARE(got.last(), Typical);
}

void TestTslPacket::datagram_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QList<QByteArray>>("packets");
    QTest::newRow("bare") << Typical << QList<QByteArray>{Typical};
    QTest::newRow("wrapped") << TslStuffed(Typical) << QList<QByteArray>{Typical};
    QTest::newRow("two wrapped") << QByteArray(TslStuffed(Typical) + TslStuffed(Typical))
                                 << QList<QByteArray>{Typical, Typical};
    // 766 bytes counted read FE 02 at the front: whole as it is, it is one bare packet.
    const QByteArray starting = TslBytes(0, {{1, 0, QByteArray(766 - 10, 'x')}});
    QVERIFY(starting.startsWith("\xFE\x02"));
    QTest::newRow("bare, beginning like a start") << starting << QList<QByteArray>{starting};
    QTest::newRow("bare and refused later") << "\x05"_ba << QList<QByteArray>{"\x05"_ba};
}

void TestTslPacket::datagram() {
    QFETCH(QByteArray, datagram);
    QFETCH(QList<QByteArray>, packets);
    QCOMPARE(TslDatagramPackets(datagram), packets);
}

void TestTslPacket::tallies_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("expected"); // camera:tally, from cameras 1 and 2 already on Off

    const int left = int(TTslProgramSide::Left), right = int(TTslProgramSide::Right);
    // Camera 1 answers to screen 0 index 5, camera 2 to screen 0 index 6, camera 3 to screen 2
    // index 5.
    const auto one = [](quint16 screen, quint16 index, TTslLamp l, TTslLamp r) {
        return TslBytes(screen, {{index, TslControl(l, r)}});
    };
    QTest::newRow("left red") << one(0, 5, Red, Off) << left << u"1:P 2:O"_s;
    QTest::newRow("left green") << one(0, 5, Green, Red) << left << u"1:V 2:O"_s;
    QTest::newRow("left amber") << one(0, 5, Amber, Off) << left << u"1:P 2:O"_s;
    QTest::newRow("left off, right red") << one(0, 6, Off, Red) << left << u"1:O 2:O"_s;
    QTest::newRow("right red") << one(0, 6, Off, Red) << right << u"1:O 2:P"_s;
    QTest::newRow("right green") << one(0, 6, Red, Green) << right << u"1:O 2:V"_s;
    QTest::newRow("other screen") << one(2, 5, Red, Red) << left << u"1:O 2:O 3:P"_s;
    QTest::newRow("unknown screen") << one(1, 5, Red, Red) << left << u"1:O 2:O"_s;
    QTest::newRow("unknown index") << one(0, 9, Red, Red) << left << u"1:O 2:O"_s;
    QTest::newRow("index 0 is nobody") << one(0, 0, Red, Red) << left << u"1:O 2:O"_s;
    QTest::newRow("every display of screen 0")
        << one(0, 0xFFFF, Green, Off) << left << u"1:V 2:V"_s;
    QTest::newRow("index 5 of every screen")
        << one(0xFFFF, 5, Red, Off) << left << u"1:P 2:O 3:P"_s;
    QTest::newRow("everyone") << one(0xFFFF, 0xFFFF, Red, Off) << left << u"1:P 2:P 3:P"_s;
    QTest::newRow("later message wins") << TslBytes(0, {{5, TslControl(Red, Off)},
                                                        {6, TslControl(Green, Off)},
                                                        {5, TslControl(Off, Off)}})
                                        << left << u"1:O 2:V"_s;
}

void TestTslPacket::tallies() {
    QFETCH(QByteArray, packet);
    QFETCH(int, side);
    QFETCH(QString, expected);
    QList<TCameraTally> cameras(5);
    cameras[0] = {{}, 5, 0};
    cameras[1] = {{}, 6, 0};
    cameras[2] = {{}, 5, 2};
    cameras[3] = {{}, 0, 0}; // no index: answers to nothing
    cameras[4] = {{}, 0, 2};
    const QList<TTslAddress> addresses = TslAddresses(cameras);
    QCOMPARE(addresses, (QList<TTslAddress>{{1, 0, 5}, {2, 0, 6}, {3, 2, 5}}));

    const TTslParsed parsed = ParseTslPacket(packet);
    QCOMPARE(parsed.Fault, TTslFault::None);
    QMap<int, TTally> tallies{{1, TTally::Off}, {2, TTally::Off}};
    ApplyTslPacket(parsed.Packet, addresses, TTslProgramSide(side), tallies);
    QStringList words;
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it)
        words.append(QString::number(it.key()) + u':' + u"?OVP"_s[int(it.value())]);
    QCOMPARE(words.join(u' '), expected);
}

void TestTslPacket::setupFromConfig() {
    TTallySettings settings;
    QList<TCameraConfig> cameras(3);
    cameras[1].Tally = {{u"Cam 2"_s}, 4, 1};
    cameras[2].Tally = {{}, 0, 3};
    // No port: no listener, whatever the cameras answer to.
    QVERIFY(!TslSetup(settings, cameras));
    settings.TslPort = 8900;
    settings.TslTransport = TTslTransport::Tcp;
    settings.TslProgram = TTslProgramSide::Right;
    const std::optional<TTslListenerSetup> setup = TslSetup(settings, cameras);
    QVERIFY(setup);
    QCOMPARE(setup->Port, quint16(8900));
    QCOMPARE(setup->Transport, TTslTransport::Tcp);
    QCOMPARE(setup->Program, TTslProgramSide::Right);
    QCOMPARE(setup->Address, QHostAddress(QHostAddress::Any));
    QCOMPARE(setup->Cameras, (QList<TTslAddress>{{2, 1, 4}}));
}

void TestTslPacket::bindAddresses_data() {
    QTest::addColumn<QHostAddress>("address");
    QTest::addColumn<QList<TBindAddress>>("expected");
    const QHostAddress any6(QHostAddress::AnyIPv6), any4(QHostAddress::AnyIPv4);
    QTest::newRow("any: IPv6 taking IPv4, else IPv4")
        << QHostAddress(QHostAddress::Any) << QList<TBindAddress>{{any6, true}, {any4, false}};
    QTest::newRow("IPv4 loopback") << QHostAddress(QHostAddress::LocalHost)
                                   << QList<TBindAddress>{{QHostAddress(u"127.0.0.1"_s), false}};
    // Without IPv6 on the system, no listener rather than one on every IPv4 interface.
    QTest::newRow("IPv6 loopback alone") << QHostAddress(QHostAddress::LocalHostIPv6)
                                         << QList<TBindAddress>{{QHostAddress(u"::1"_s), false}};
    QTest::newRow("any IPv4 alone") << any4 << QList<TBindAddress>{{any4, false}};
    QTest::newRow("any IPv6 alone") << any6 << QList<TBindAddress>{{any6, false}};
}

void TestTslPacket::bindAddresses() {
    QFETCH(QHostAddress, address);
    QFETCH(QList<TBindAddress>, expected);
    QCOMPARE(BindAddresses(address), expected);
}

QTEST_GUILESS_MAIN(TestTslPacket)
#include "tst_tslpacket.moc"
