#include "tslmapping.h"

QList<TTslAddress> TslAddresses(const QList<TCameraTally> &cameras) {
    QList<TTslAddress> addresses;
    for (qsizetype i = 0; i < cameras.size(); ++i) {
        if (cameras[i].TslIndex > 0)
            addresses.append(
                {int(i + 1), quint16(cameras[i].TslScreen), quint16(cameras[i].TslIndex)});
    }
    return addresses;
}

TTally TslTally(const TTslDisplay &display, TTslProgramSide program) {
    switch (program == TTslProgramSide::Left ? display.Left : display.Right) {
    case TTslLamp::Off:
        return TTally::Off;
    case TTslLamp::Green:
        return TTally::Preview;
    case TTslLamp::Red:
    case TTslLamp::Amber:
        break;
    }
    return TTally::Program;
}

void ApplyTslPacket(const TTslPacket &packet, const QList<TTslAddress> &cameras,
                    TTslProgramSide program, QMap<int, TTally> &tallies) {
    for (const TTslDisplay &display : packet.Displays) {
        const TTally tally = TslTally(display, program);
        for (const TTslAddress &camera : cameras) {
            if ((packet.Screen != TslEveryone && packet.Screen != camera.Screen) ||
                (display.Index != TslEveryone && display.Index != camera.Index))
                continue;
            tallies[camera.Camera] = tally;
        }
    }
}
