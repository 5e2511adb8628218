#pragma once

#include <QString>
#include <QStringList>

// One reading of the controller that drives: what the mapping needs, no SDL.
struct TControllerState {
    bool Connected = false;
    QString Name;
    double X = 0;           // pan/tilt stick, -1 (left) .. 1 (right)
    double Y = 0;           // -1 (up) .. 1 (down), as the device reports it
    double Zoom = 0;        // -1 .. 1, positive zooms in
    QStringList Pressed;    // names of the buttons held: "a", "dpup", "button3", ...
    double LeftTrigger = 0; // 0 (at rest) .. 1 (pulled all the way)
    double RightTrigger = 0;

    bool operator==(const TControllerState &) const = default;
};
