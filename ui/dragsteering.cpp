#include "dragsteering.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double DeadShare = 0.04;
constexpr double FullShare = 0.25;

int Speed(double share, int fastest) {
    return 1 + int(std::lround(share * (fastest - 1)));
}
} // namespace

TPanTiltMove MapDrag(QPointF vector, double shorterSide) {
    const double distance = std::hypot(vector.x(), vector.y());
    const double dead = DeadShare * shorterSide;
    if (shorterSide <= 0 || distance <= dead)
        return {};
    const double share = std::clamp((distance - dead) / (FullShare * shorterSide - dead), 0.0, 1.0);
    // The stick's sectors for the direction alone; the distance gives the speed.
    TPanTiltMove move = MapPanTilt(vector.x() / distance, vector.y() / distance, 0, false);
    if (move.Code == PanTiltStop)
        return {};
    const bool pans = move.Code != PanTiltUp && move.Code != PanTiltDown;
    const bool tilts = move.Code != PanTiltLeft && move.Code != PanTiltRight;
    move.PanSpeed = pans ? Speed(share, kMaxPanSpeed) : 1;
    move.TiltSpeed = tilts ? Speed(share, kMaxTiltSpeed) : 1;
    return move;
}
