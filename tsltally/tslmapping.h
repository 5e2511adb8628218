#pragma once

#include "tally.h"
#include "tallyconfig.h"
#include "tslpacket.h"

#include <QList>
#include <QMap>

// The display a camera answers to.
struct TTslAddress {
    int Camera = 0; // numbered from 1
    quint16 Screen = 0;
    quint16 Index = 0;

    friend bool operator==(const TTslAddress &, const TTslAddress &) = default;
};

// The cameras of the list (camera i+1 at i) that answer to a display: those with an index.
QList<TTslAddress> TslAddresses(const QList<TCameraTally> &cameras);

// What a display's program lamp says: red on program, green on preview, amber
// (both) on program.
TTally TslTally(const TTslDisplay &display, TTslProgramSide program);

// Puts what packet says into tallies, for each camera it addresses (every
// screen and every display of one for TslEveryone); the others keep theirs.
void ApplyTslPacket(const TTslPacket &packet, const QList<TTslAddress> &cameras,
                    TTslProgramSide program, QMap<int, TTally> &tallies);
