#pragma once

#include "camera.h"
#include "settings.h"

// [speeds] of config.ini, the pad's speeds for the camera: a
// missing key gives its default, a value out of its range its nearest end.
TPadSpeeds ReadPadSpeeds(const TIniFile &ini);
// In one batch.
TWriteResult WritePadSpeeds(TIniFile &ini, const TPadSpeeds &speeds);
void WritePadSpeeds(TSettingsBatch &batch, const TPadSpeeds &speeds);
