// Any bytes as a TSL packet, a datagram and a stream: nothing crashes; a
// packet taken is within its limits; the stream yields the same packets
// however its bytes are split; a packet stuffed and framed comes back as it was.

#include "tslpacket.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

QByteArray Stuffed(const QByteArray &packet) {
    QByteArray stuffed{"\xFE\x02"};
    for (const char byte : packet) {
        stuffed.append(byte);
        if (byte == TslDle)
            stuffed.append(byte);
    }
    return stuffed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    const TTslParsed parsed = ParseTslPacket(bytes);
    if (parsed.Fault == TTslFault::None) {
        Require(bytes.size() >= 6 && bytes.size() <= TslMaxPacketSize);
        Require(qsizetype(quint8(bytes[0]) | quint8(bytes[1]) << 8) + 2 == bytes.size());
        Require(parsed.Packet.Displays.size() * 6 <= bytes.size() - 6);
    } else {
        Require(parsed.Packet == TTslPacket{});
    }

    for (const QByteArray &packet : TslDatagramPackets(bytes))
        Require(packet.size() <= TslMaxPacketSize || packet == bytes);

    // Whole, then split where the first byte says, then a byte at a time.
    TTslStreamDecoder whole;
    const QList<QByteArray> packets = whole.Feed(bytes);
    for (const QByteArray &packet : packets)
        Require(packet.size() >= 2 && packet.size() <= TslMaxPacketSize);
    const qsizetype at = size ? qsizetype(data[0] % (size + 1)) : 0;
    TTslStreamDecoder split;
    QList<QByteArray> pieces = split.Feed(QByteArrayView(bytes).first(at));
    pieces += split.Feed(QByteArrayView(bytes).sliced(at));
    Require(pieces == packets);
    TTslStreamDecoder single;
    QList<QByteArray> singles;
    for (const char byte : bytes)
        singles += single.Feed(QByteArrayView(&byte, 1));
    Require(singles == packets);

    // The bytes as a packet's body, counted, stuffed and framed: the packet comes back whole.
    QByteArray packet = bytes.left(TslMaxPacketSize - 2);
    const qsizetype count = packet.size();
    packet.prepend(char(count >> 8)).prepend(char(count & 0xFF));
    TTslStreamDecoder fresh;
    Require(fresh.Feed(Stuffed(packet)) == QList<QByteArray>{packet});
    return 0;
}
