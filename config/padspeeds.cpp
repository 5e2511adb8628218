#include "padspeeds.h"

#include "settings.h"

namespace {

// The pan, tilt and zoom keys of one of the two speeds.
struct TSpeedKeys {
    const TSetting<int> &Pan;
    const TSetting<int> &Tilt;
    const TSetting<int> &Zoom;
};

const TSpeedKeys SlowKeys{Settings::PanSlow, Settings::TiltSlow, Settings::ZoomSlow};
const TSpeedKeys FastKeys{Settings::PanFast, Settings::TiltFast, Settings::ZoomFast};

// The focus speed is no key: it stays the camera's own.
TPadSpeed ReadSpeeds(const TIniFile &ini, const TSpeedKeys &keys, int focus) {
    return {ReadSetting(ini, keys.Pan), ReadSetting(ini, keys.Tilt), ReadSetting(ini, keys.Zoom),
            focus};
}

void WriteSpeeds(TSettingsBatch &batch, const TSpeedKeys &keys, const TPadSpeed &speed) {
    batch.Write(keys.Pan, speed.Pan);
    batch.Write(keys.Tilt, speed.Tilt);
    batch.Write(keys.Zoom, speed.Zoom);
}

} // namespace

TPadSpeeds ReadPadSpeeds(const TIniFile &ini) {
    const TPadSpeeds camera;
    return {ReadSpeeds(ini, SlowKeys, camera.Slow.Focus),
            ReadSpeeds(ini, FastKeys, camera.Fast.Focus)};
}

void WritePadSpeeds(TSettingsBatch &batch, const TPadSpeeds &speeds) {
    WriteSpeeds(batch, SlowKeys, speeds.Slow);
    WriteSpeeds(batch, FastKeys, speeds.Fast);
}

TWriteResult WritePadSpeeds(TIniFile &ini, const TPadSpeeds &speeds) {
    return WriteBatch(ini, [&](TSettingsBatch &batch) { WritePadSpeeds(batch, speeds); });
}
