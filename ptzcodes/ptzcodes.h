#pragma once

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
