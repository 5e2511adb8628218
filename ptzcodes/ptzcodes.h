#pragma once

#include <variant>

// The camera family's motion codes, as the pad's buttons, the keys and the
// stick all carry them to the camera, which turns them into its command words.
// Pan/tilt directions are indexed as the camera's words: up, down, left,
// right, left-up, right-up, left-down, right-down, then the stop.
enum TPanTiltCode : int {
    PanTiltUp = 0,
    PanTiltDown = 1,
    PanTiltLeft = 2,
    PanTiltRight = 3,
    PanTiltLeftUp = 4,
    PanTiltRightUp = 5,
    PanTiltLeftDown = 6,
    PanTiltRightDown = 7,
    PanTiltStop = 8,
};

enum TZoomCode : int {
    ZoomIn = 0,
    ZoomOut = 1,
    ZoomStop = 2,
};

enum TFocusCode : int {
    FocusNear = 0,
    FocusFar = 1,
    FocusStop = 2,
};

// What moves: held inputs steer these groups, and the camera's queue keeps
// one place for each.
enum class TMotionGroup { PanTilt, Zoom, Focus };

// A code of any group; its type tells which.
using TMotionCode = std::variant<TPanTiltCode, TZoomCode, TFocusCode>;

constexpr TMotionGroup GroupOf(const TMotionCode &code) {
    return TMotionGroup(code.index());
}

constexpr TMotionCode StopOf(TMotionGroup group) {
    switch (group) {
    case TMotionGroup::PanTilt:
        return PanTiltStop;
    case TMotionGroup::Zoom:
        return ZoomStop;
    case TMotionGroup::Focus:
        break;
    }
    return FocusStop;
}

constexpr bool IsStop(const TMotionCode &code) {
    return code == StopOf(GroupOf(code));
}
