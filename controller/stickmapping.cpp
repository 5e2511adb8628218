#include "stickmapping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Sectors counter-clockwise from "right": right, rightup, up, leftup, left,
// leftdown, down, rightdown.
constexpr std::array kSectorCodes{PanTiltRight, PanTiltRightUp,  PanTiltUp,   PanTiltLeftUp,
                                  PanTiltLeft,  PanTiltLeftDown, PanTiltDown, PanTiltRightDown};
constexpr int kPlainJoystickButtons = 32;

double Deadzone(int percent) {
    return std::clamp(percent, 0, 99) / 100.0;
}

// 0 at the deadzone's edge, 1 at full deflection.
double Rescaled(double deflection, double deadzone) {
    return std::clamp((std::abs(deflection) - deadzone) / (1.0 - deadzone), 0.0, 1.0);
}

int Speed(double deflection, double deadzone, int slowest, int fastest) {
    return slowest + int(std::lround(Rescaled(deflection, deadzone) * (fastest - slowest)));
}

// One input pushing a group: the code it asks for and how far beyond its
// deadzone it is (0 .. 1).
template <typename TCode> struct TPush {
    TCode Code;
    double Travel;
};

// The furthest push, the stop for none or for a tie of opposite codes.
template <typename TCode>
TPush<TCode> Strongest(const std::vector<TPush<TCode>> &pushes, TCode stop) {
    TPush<TCode> best{stop, -1};
    bool tied = false;
    for (const TPush<TCode> &push : pushes) {
        if (push.Travel > best.Travel) {
            best = push;
            tied = false;
        } else if (push.Travel == best.Travel && push.Code != best.Code) {
            tied = true;
        }
    }
    return tied ? TPush<TCode>{stop, 0} : best;
}

template <typename TCode> int SpeedOf(const TPush<TCode> &push, int fastest) {
    return int(std::lround(push.Travel * fastest));
}
} // namespace

TPanTiltMove MapPanTilt(double x, double y, int deadzonePercent, bool invertTilt) {
    const double dz = Deadzone(deadzonePercent);
    const double up = invertTilt ? y : -y;
    if (std::hypot(x, up) <= dz)
        return {};
    // Borders (22.5 degrees and so on) belong to the sector counter-clockwise of them.
    const double degrees = std::atan2(up, x) * 180.0 / std::numbers::pi;
    const int sector = int(std::floor((degrees + 22.5) / 45.0) + 8) % 8;
    const TPanTiltCode code = kSectorCodes[sector];
    const bool pans = sector != 2 && sector != 6;
    const bool tilts = sector != 0 && sector != 4;
    return {code, pans ? Speed(x, dz, 1, kMaxPanSpeed) : 1,
            tilts ? Speed(up, dz, 1, kMaxTiltSpeed) : 1};
}

TZoomMove MapZoom(double zoom, int deadzonePercent) {
    return MapAxes(zoom, 0, 0, {}, {}, deadzonePercent).Zoom;
}

TAxisMoves MapAxes(double zoom, double leftTrigger, double rightTrigger, const QString &leftAction,
                   const QString &rightAction, int deadzonePercent) {
    std::vector<TPush<TZoomCode>> zooms;
    std::vector<TPush<TFocusCode>> focuses;
    const double dz = Deadzone(deadzonePercent);
    if (std::abs(zoom) > dz)
        zooms.push_back({zoom > 0 ? ZoomIn : ZoomOut, Rescaled(zoom, dz)});
    const double triggerDz = Deadzone(kTriggerDeadzonePercent);
    for (const auto &[travel, action] :
         {std::pair{leftTrigger, &leftAction}, std::pair{rightTrigger, &rightAction}}) {
        if (travel <= triggerDz)
            continue;
        const double beyond = Rescaled(travel, triggerDz);
        if (*action == u"zoomin")
            zooms.push_back({ZoomIn, beyond});
        else if (*action == u"zoomout")
            zooms.push_back({ZoomOut, beyond});
        else if (*action == u"focusnear")
            focuses.push_back({FocusNear, beyond});
        else if (*action == u"focusfar")
            focuses.push_back({FocusFar, beyond});
    }
    TAxisMoves moves;
    if (const auto push = Strongest(zooms, ZoomStop); push.Code != ZoomStop)
        moves.Zoom = {push.Code, SpeedOf(push, kMaxZoomSpeed)};
    if (const auto push = Strongest(focuses, FocusStop); push.Code != FocusStop)
        moves.Focus = {push.Code, SpeedOf(push, kMaxFocusSpeed)};
    return moves;
}

TPanTiltCode DpadCode(bool up, bool down, bool left, bool right) {
    const int vertical = int(up) - int(down);
    const int horizontal = int(right) - int(left);
    if (vertical == 0 && horizontal == 0)
        return PanTiltStop;
    const double degrees = std::atan2(vertical, horizontal) * 180.0 / std::numbers::pi;
    return kSectorCodes[int(std::lround(degrees / 45.0) + 8) % 8];
}

TButtonActions DefaultButtonActions() {
    TButtonActions actions{{u"a"_s, u"preset0"_s},
                           {u"b"_s, u"preset1"_s},
                           {u"x"_s, u"preset2"_s},
                           {u"y"_s, u"preset3"_s},
                           {u"leftshoulder"_s, u"preset4"_s},
                           {u"rightshoulder"_s, u"preset5"_s},
                           {u"start"_s, u"home"_s},
                           {u"back"_s, u"store"_s},
                           {u"leftstick"_s, u"previouscamera"_s},
                           {u"rightstick"_s, u"nextcamera"_s},
                           {LeftTriggerName, u"focusnear"_s},
                           {RightTriggerName, u"focusfar"_s}};
    for (int n = 0; n < 10; ++n)
        actions.insert(u"button"_s + QString::number(n), u"preset"_s + QString::number(n));
    return actions;
}

QStringList ButtonNames() {
    // SDL 2.26's game controller names, D-pad aside: it moves the camera.
    QStringList names{u"a"_s,
                      u"b"_s,
                      u"x"_s,
                      u"y"_s,
                      u"back"_s,
                      u"guide"_s,
                      u"start"_s,
                      u"leftstick"_s,
                      u"rightstick"_s,
                      u"leftshoulder"_s,
                      u"rightshoulder"_s,
                      u"misc1"_s,
                      u"paddle1"_s,
                      u"paddle2"_s,
                      u"paddle3"_s,
                      u"paddle4"_s,
                      u"touchpad"_s};
    for (int n = 0; n < kPlainJoystickButtons; ++n)
        names.append(u"button"_s + QString::number(n));
    return names;
}
