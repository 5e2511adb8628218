#include "padspeeds.h"

#include "settings.h"

#include <algorithm>

namespace {

int ReadSpeed(const TIniFile &ini, const TSettingKey &key, int def, TSpeedRange range) {
    return std::clamp(ReadSetting(ini, WithDefault(key, def)), range.Min, range.Max);
}

// The pan, tilt and zoom keys of one of the two speeds.
struct TSpeedKeys {
    const TSettingKey &Pan;
    const TSettingKey &Tilt;
    const TSettingKey &Zoom;
};

const TSpeedKeys SlowKeys{Settings::PanSlow, Settings::TiltSlow, Settings::ZoomSlow};
const TSpeedKeys FastKeys{Settings::PanFast, Settings::TiltFast, Settings::ZoomFast};

TPadSpeed ReadSpeeds(const TIniFile &ini, const TSpeedKeys &keys, const TPadSpeed &defaults) {
    return {ReadSpeed(ini, keys.Pan, defaults.Pan, PanSpeedRange),
            ReadSpeed(ini, keys.Tilt, defaults.Tilt, TiltSpeedRange),
            ReadSpeed(ini, keys.Zoom, defaults.Zoom, ZoomSpeedRange), defaults.Focus};
}

// Inside WritePadSpeeds' batch, where every write succeeds and the batch tells.
void WriteSpeeds(TIniFile &ini, const TSpeedKeys &keys, const TPadSpeed &speed) {
    (void)WriteSetting(ini, WithDefault(keys.Pan, 0), speed.Pan);
    (void)WriteSetting(ini, WithDefault(keys.Tilt, 0), speed.Tilt);
    (void)WriteSetting(ini, WithDefault(keys.Zoom, 0), speed.Zoom);
}

} // namespace

TPadSpeeds ReadPadSpeeds(const TIniFile &ini) {
    const TPadSpeeds defaults;
    return {ReadSpeeds(ini, SlowKeys, defaults.Slow), ReadSpeeds(ini, FastKeys, defaults.Fast)};
}

TWriteResult WritePadSpeeds(TIniFile &ini, const TPadSpeeds &speeds) {
    return ini.Update([&] {
        WriteSpeeds(ini, SlowKeys, speeds.Slow);
        WriteSpeeds(ini, FastKeys, speeds.Fast);
    });
}
