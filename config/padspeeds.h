#pragma once

#include "camera.h"
#include "inifile.h"

// What the camera family takes for each speed.
struct TSpeedRange {
    int Min;
    int Max;
};
inline constexpr TSpeedRange PanSpeedRange{1, 24};
inline constexpr TSpeedRange TiltSpeedRange{1, 20};
inline constexpr TSpeedRange ZoomSpeedRange{0, 7};

// [speeds] of config.ini, the pad's speeds for the camera: a
// missing key gives its default, a value out of its range its nearest end.
TPadSpeeds ReadPadSpeeds(const TIniFile &ini);
// In one batch.
TWriteResult WritePadSpeeds(TIniFile &ini, const TPadSpeeds &speeds);
