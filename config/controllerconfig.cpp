#include "controllerconfig.h"

#include "settings.h"

#include <algorithm>

TControllerSettings ReadControllerSettings(const TIniFile &ini) {
    using namespace Settings;
    TControllerSettings settings;
    settings.Enabled = ReadSetting(ini, WithDefault(ControllerEnabled, settings.Enabled));
    settings.ActiveWindowOnly =
        ReadSetting(ini, WithDefault(ControllerActiveWindowOnly, settings.ActiveWindowOnly));
    TStickSettings &stick = settings.Stick;
    stick.DeadzonePercent =
        std::clamp(ReadSetting(ini, WithDefault(ControllerDeadzone, stick.DeadzonePercent)), 0, 50);
    stick.InvertTilt = ReadSetting(ini, WithDefault(ControllerInvertTilt, stick.InvertTilt));
    for (const QString &name : ButtonNames() + QStringList{LeftTriggerName, RightTriggerName})
        stick.Actions.insert(name,
                             ini.ReadString(ControllerSection, name, stick.Actions.value(name)));
    return settings;
}

TWriteResult WriteControllerSettings(TIniFile &ini, const TControllerSettings &settings) {
    using namespace Settings;
    // Inside the batch every write succeeds; the batch tells.
    return ini.Update([&] {
        (void)WriteSetting(ini, WithDefault(ControllerEnabled, false), settings.Enabled);
        (void)WriteSetting(ini, WithDefault(ControllerDeadzone, 0), settings.Stick.DeadzonePercent);
        (void)WriteSetting(ini, WithDefault(ControllerInvertTilt, false),
                           settings.Stick.InvertTilt);
        (void)WriteSetting(ini, WithDefault(ControllerActiveWindowOnly, false),
                           settings.ActiveWindowOnly);
    });
}
