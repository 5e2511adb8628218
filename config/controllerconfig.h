#pragma once

#include "settings.h"
#include "stickdriver.h"

struct TControllerSettings {
    bool Enabled = true;
    bool ActiveWindowOnly = false;
    TStickSettings Stick;
};

// [controller] of config.ini; missing keys give the defaults.
TControllerSettings ReadControllerSettings(const TIniFile &ini);
// In one batch.
TWriteResult WriteControllerSettings(TIniFile &ini, const TControllerSettings &settings);
void WriteControllerSettings(TSettingsBatch &batch, const TControllerSettings &settings);
