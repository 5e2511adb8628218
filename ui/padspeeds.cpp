#include "padspeeds.h"

#include "inifile.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Section = u"speeds"_s;

int ReadSpeed(const TIniFile &ini, const QString &key, int def, TSpeedRange range) {
    return std::clamp(ini.ReadInteger(Section, key, def), range.Min, range.Max);
}

TPadSpeed ReadSpeeds(const TIniFile &ini, const QString &suffix, const TPadSpeed &defaults) {
    return {ReadSpeed(ini, u"pan"_s + suffix, defaults.Pan, PanSpeedRange),
            ReadSpeed(ini, u"tilt"_s + suffix, defaults.Tilt, TiltSpeedRange),
            ReadSpeed(ini, u"zoom"_s + suffix, defaults.Zoom, ZoomSpeedRange)};
}

void WriteSpeeds(TIniFile &ini, const QString &suffix, const TPadSpeed &speed) {
    ini.WriteInteger(Section, u"pan"_s + suffix, speed.Pan);
    ini.WriteInteger(Section, u"tilt"_s + suffix, speed.Tilt);
    ini.WriteInteger(Section, u"zoom"_s + suffix, speed.Zoom);
}

} // namespace

TPadSpeeds ReadPadSpeeds(const TIniFile &ini) {
    const TPadSpeeds defaults;
    return {ReadSpeeds(ini, u"Slow"_s, defaults.Slow), ReadSpeeds(ini, u"Fast"_s, defaults.Fast)};
}

void WritePadSpeeds(TIniFile &ini, const TPadSpeeds &speeds) {
    WriteSpeeds(ini, u"Slow"_s, speeds.Slow);
    WriteSpeeds(ini, u"Fast"_s, speeds.Fast);
}
