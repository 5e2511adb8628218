#pragma once

#include <QRect>
#include <QSize>

namespace camsim {

// Two window frames next to each other: the simulator's and, on its right,
// the one it leaves room for.
struct SideBySide {
    QRect first;
    QRect second;
};

// Places the frames in a screen's work area as a pair, centred, tops level.
// The first is shrunk to fit the area. Where the area is too narrow for both,
// the first keeps the area's left edge and the second overlaps its right edge
// as little as it can.
SideBySide PlaceSideBySide(const QRect &area, QSize first, QSize second);

} // namespace camsim
