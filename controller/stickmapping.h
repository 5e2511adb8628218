#pragma once

#include "ptzcodes.h"

#include <QHash>
#include <QString>

// Speeds the camera takes from a stick.
constexpr int kMaxPanSpeed = 24;
constexpr int kMaxTiltSpeed = 20;
constexpr int kMaxZoomSpeed = 7;
constexpr int kMaxFocusSpeed = 7;
// A trigger at rest may read a little above 0.
constexpr int kTriggerDeadzonePercent = 5;

struct TPanTiltMove {
    TPanTiltCode Code = PanTiltStop;
    int PanSpeed = 1;
    int TiltSpeed = 1;
    bool operator==(const TPanTiltMove &) const = default;
};

struct TZoomMove {
    TZoomCode Code = ZoomStop;
    int Speed = 0;
    bool operator==(const TZoomMove &) const = default;
};

struct TFocusMove {
    TFocusCode Code = FocusStop;
    int Speed = 0;
    bool operator==(const TFocusMove &) const = default;
};

// Radial deadzone, then the stick's angle in eight 45-degree sectors; each
// moving axis's deflection rescaled from the deadzone's edge (slowest) to full
// deflection (fastest). A pure pan or tilt sector sends the other speed as 1.
// A stop always reads {8, 1, 1}.
TPanTiltMove MapPanTilt(double x, double y, int deadzonePercent, bool invertTilt);
// The zoom axis has a deadzone of the same size; positive zooms in.
TZoomMove MapZoom(double zoom, int deadzonePercent);
// The zoom axis and the two triggers together. A trigger does what its
// action names ("zoomin", "zoomout", "focusnear", "focusfar"; anything else
// nothing), at a speed from its travel beyond kTriggerDeadzonePercent. In each
// group the input pushed furthest decides; two pushed equally far in opposite
// directions stop it.
struct TAxisMoves {
    TZoomMove Zoom;
    TFocusMove Focus;
    bool operator==(const TAxisMoves &) const = default;
};
TAxisMoves MapAxes(double zoom, double leftTrigger, double rightTrigger, const QString &leftAction,
                   const QString &rightAction, int deadzonePercent);
// The D-pad as the pad's arrows: the stop when none or opposed.
TPanTiltCode DpadCode(bool up, bool down, bool left, bool right);

// What a button does, as config.ini names it: "preset0".."preset9", "home",
// "store" (held while a preset button is pressed), "camera1".."camera16",
// "nextcamera", "previouscamera" or empty.
using TButtonActions = QHash<QString, QString>;
// Game controller buttons by SDL's names, plain joystick buttons as "buttonN";
// the triggers too, by their names.
TButtonActions DefaultButtonActions();
// Every button name that config.ini may map.
QStringList ButtonNames();
// The triggers' names, as config.ini maps them.
inline const QString LeftTriggerName = QStringLiteral("lefttrigger");
inline const QString RightTriggerName = QStringLiteral("righttrigger");
