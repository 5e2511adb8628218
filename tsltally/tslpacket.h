#pragma once

// TSL UMD 5.0 as switchers and tally gateways send it: plain functions over
// bytes, no I/O. A packet is PBC (its byte count after these two bytes), VER,
// FLAGS, SCREEN, then display messages of INDEX, CONTROL, LENGTH and TEXT;
// every number 16 bits little-endian but VER and FLAGS. Over a byte stream
// each packet starts with DLE STX, and a DLE inside it is sent twice.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

// The largest packet, its byte count included.
inline constexpr qsizetype TslMaxPacketSize = 2048;
// As a screen or an index: every screen, every display.
inline constexpr quint16 TslEveryone = 0xFFFF;
inline constexpr char TslDle = char(0xFE);
inline constexpr char TslStx = char(0x02);

// What one of a display's lamps shows.
enum class TTslLamp { Off, Red, Green, Amber };

struct TTslDisplay {
    quint16 Index = 0;
    TTslLamp Right = TTslLamp::Off;
    TTslLamp Text = TTslLamp::Off;
    TTslLamp Left = TTslLamp::Off;

    friend bool operator==(const TTslDisplay &, const TTslDisplay &) = default;
};

struct TTslPacket {
    quint16 Screen = 0;
    QList<TTslDisplay> Displays; // in packet order; the text is not kept

    friend bool operator==(const TTslPacket &, const TTslPacket &) = default;
};

// Why a packet was refused; a refused packet says nothing at all.
enum class TTslFault {
    None,
    TooShort,      // no room for the head
    TooLarge,      // over TslMaxPacketSize
    CountMismatch, // PBC is not the bytes that follow it
    Version,       // not 5.00
    Flags,         // a reserved flag set
    ScreenControl, // screen control data, which 5.0 leaves undefined
    ControlData,   // a display's control data, which 5.0 leaves undefined
    DisplayCut,    // a display message cut short
};

struct TTslParsed {
    TTslFault Fault = TTslFault::None;
    TTslPacket Packet;
};

// One whole packet, as a UDP datagram carries it.
TTslParsed ParseTslPacket(QByteArrayView bytes);

// A byte stream's packets, each after DLE STX with its DLEs doubled, fed as
// the bytes come in whatever pieces. Bytes before a DLE STX are skipped; a
// packet is taken once its byte count is in; a DLE STX inside one starts
// over; one that would be larger than TslMaxPacketSize is skipped up to the
// next DLE STX. Keeps at most TslMaxPacketSize bytes.
class TTslStreamDecoder {
public:
    // The whole packets that bytes completed, unstuffed, for ParseTslPacket.
    QList<QByteArray> Feed(QByteArrayView bytes);

private:
    enum class TState { Hunting, AfterDle, InPacket, InPacketAfterDle };
    // One unstuffed byte of the packet; the packet when it is whole.
    void Take(char byte, QList<QByteArray> &packets);

    TState FState = TState::Hunting;
    QByteArray FPacket;
};

// A UDP datagram: one packet, or packets wrapped as on a stream (some senders
// do). A datagram that reads whole as a bare packet is one.
QList<QByteArray> TslDatagramPackets(QByteArrayView datagram);
