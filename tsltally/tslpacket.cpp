#include "tslpacket.h"

namespace {

constexpr qsizetype HeadSize = 6;        // PBC, VER, FLAGS, SCREEN
constexpr qsizetype DisplayHeadSize = 6; // INDEX, CONTROL, LENGTH
constexpr quint8 UnicodeFlag = 0x01;     // the text is UTF-16LE; we keep none
constexpr quint8 ScreenControlFlag = 0x02;
constexpr quint16 ControlDataBit = 0x8000;

quint16 Word(QByteArrayView bytes, qsizetype at) {
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

TTslLamp Lamp(quint16 control, int shift) {
    return TTslLamp((control >> shift) & 0x3);
}

qsizetype CountedSize(QByteArrayView bytes) {
    return 2 + Word(bytes, 0);
}

} // namespace

TTslParsed ParseTslPacket(QByteArrayView bytes) {
    if (bytes.size() > TslMaxPacketSize)
        return {TTslFault::TooLarge, {}};
    if (bytes.size() < HeadSize)
        return {TTslFault::TooShort, {}};
    if (CountedSize(bytes) != bytes.size())
        return {TTslFault::CountMismatch, {}};
    if (bytes[2] != 0)
        return {TTslFault::Version, {}};
    const quint8 flags = quint8(bytes[3]);
    if (flags & ~(UnicodeFlag | ScreenControlFlag))
        return {TTslFault::Flags, {}};
    if (flags & ScreenControlFlag)
        return {TTslFault::ScreenControl, {}};
    TTslParsed parsed;
    parsed.Packet.Screen = Word(bytes, 4);
    qsizetype at = HeadSize;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4)
            return {TTslFault::DisplayCut, {}};
        const quint16 control = Word(bytes, at + 2);
        // Its length is not said: nothing after it can be found.
        if (control & ControlDataBit)
            return {TTslFault::ControlData, {}};
        if (bytes.size() - at < DisplayHeadSize)
            return {TTslFault::DisplayCut, {}};
        const qsizetype textSize = Word(bytes, at + 4);
        if (bytes.size() - at - DisplayHeadSize < textSize)
            return {TTslFault::DisplayCut, {}};
        parsed.Packet.Displays.append(
            {Word(bytes, at), Lamp(control, 0), Lamp(control, 2), Lamp(control, 4)});
        at += DisplayHeadSize + textSize;
    }
    return parsed;
}

QList<QByteArray> TTslStreamDecoder::Feed(QByteArrayView bytes) {
    QList<QByteArray> packets;
    for (const char byte : bytes) {
        switch (FState) {
        case TState::Hunting:
            if (byte == TslDle)
                FState = TState::AfterDle;
            break;
        case TState::AfterDle:
            // Outside a packet every DLE STX starts one, however many DLEs came
            // before: noise cannot hide a start.
            if (byte != TslDle)
                FState = byte == TslStx ? TState::InPacket : TState::Hunting;
            break;
        case TState::InPacket:
            if (byte == TslDle)
                FState = TState::InPacketAfterDle;
            else
                Take(byte, packets);
            break;
        case TState::InPacketAfterDle:
            if (byte == TslDle) {
                FState = TState::InPacket;
                Take(byte, packets);
            } else {
                // A start cuts the packet short; anything else after a DLE is no packet of ours.
                FPacket.clear();
                FState = byte == TslStx ? TState::InPacket : TState::Hunting;
            }
            break;
        }
    }
    return packets;
}

void TTslStreamDecoder::Take(char byte, QList<QByteArray> &packets) {
    FPacket.append(byte);
    if (FPacket.size() < 2)
        return;
    const qsizetype size = CountedSize(FPacket);
    if (size > TslMaxPacketSize) {
        FPacket.clear();
        FState = TState::Hunting;
    } else if (FPacket.size() == size) {
        packets.append(std::exchange(FPacket, {}));
        FState = TState::Hunting;
    }
}

QList<QByteArray> TslDatagramPackets(QByteArrayView datagram) {
    const bool wrapped = datagram.size() >= 2 && datagram[0] == TslDle && datagram[1] == TslStx &&
                         CountedSize(datagram) != datagram.size();
    if (!wrapped)
        return {datagram.toByteArray()};
    TTslStreamDecoder decoder;
    return decoder.Feed(datagram);
}
