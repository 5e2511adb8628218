#pragma once

// Packets built byte by byte, as a sender lays them out, for the tests and the bench.

#include "tslpacket.h"

#include <QByteArray>
#include <QList>

#include <utility>

struct TTslMessage {
    TTslMessage(quint16 index, quint16 control, QByteArray text = {})
        : Index(index)
        , Control(control)
        , Text(std::move(text)) {}
    quint16 Index;
    quint16 Control; // bits 0-1 right lamp, 2-3 text lamp, 4-5 left lamp, 6-7 brightness
    QByteArray Text;
};

inline void AppendWord(QByteArray &bytes, quint16 word) {
    bytes.append(char(word & 0xFF));
    bytes.append(char(word >> 8));
}

// A control word with these lamps and full brightness.
inline quint16 TslControl(TTslLamp left, TTslLamp right, TTslLamp text = TTslLamp::Off) {
    return quint16(int(right) | int(text) << 2 | int(left) << 4 | 3 << 6);
}

// A whole packet; its byte count as it should be unless count is given.
inline QByteArray TslBytes(quint16 screen, const QList<TTslMessage> &messages, quint8 version = 0,
                           quint8 flags = 0, int count = -1) {
    QByteArray body;
    body.append(char(version));
    body.append(char(flags));
    AppendWord(body, screen);
    for (const TTslMessage &message : messages) {
        AppendWord(body, message.Index);
        AppendWord(body, message.Control);
        AppendWord(body, quint16(message.Text.size()));
        body.append(message.Text);
    }
    QByteArray packet;
    AppendWord(packet, quint16(count < 0 ? body.size() : count));
    return packet + body;
}

// As a stream carries it: DLE STX, then the packet with each DLE doubled.
inline QByteArray TslStuffed(const QByteArray &packet) {
    QByteArray stuffed{"\xFE\x02"};
    for (const char byte : packet) {
        stuffed.append(byte);
        if (byte == TslDle)
            stuffed.append(byte);
    }
    return stuffed;
}
