#include "controllerconfig.h"

#include "settings.h"

TControllerSettings ReadControllerSettings(const TIniFile &ini) {
    using namespace Settings;
    TControllerSettings settings;
    settings.Enabled = ReadSetting(ini, ControllerEnabled);
    settings.ActiveWindowOnly = ReadSetting(ini, ControllerActiveWindowOnly);
    TStickSettings &stick = settings.Stick;
    stick.DeadzonePercent = ReadSetting(ini, ControllerDeadzone);
    stick.InvertTilt = ReadSetting(ini, ControllerInvertTilt);
    for (const QString &name : ButtonNames() + QStringList{LeftTriggerName, RightTriggerName})
        stick.Actions.insert(name, ReadSetting(ini, ControllerAction(name)));
    return settings;
}

void WriteControllerSettings(TSettingsBatch &batch, const TControllerSettings &settings) {
    using namespace Settings;
    batch.Write(ControllerEnabled, settings.Enabled);
    batch.Write(ControllerDeadzone, settings.Stick.DeadzonePercent);
    batch.Write(ControllerInvertTilt, settings.Stick.InvertTilt);
    batch.Write(ControllerActiveWindowOnly, settings.ActiveWindowOnly);
}

TWriteResult WriteControllerSettings(TIniFile &ini, const TControllerSettings &settings) {
    return WriteBatch(ini,
                      [&](TSettingsBatch &batch) { WriteControllerSettings(batch, settings); });
}
