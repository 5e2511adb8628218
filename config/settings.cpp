#include "settings.h"

#include "stickmapping.h"

#include <algorithm>

namespace Settings {

TSetting<QString> ControllerAction(const QString &button) {
    return {ControllerSection, button, DefaultButtonActions().value(button)};
}

} // namespace Settings

QString ReadSetting(const TIniFile &ini, const TSetting<QString> &setting) {
    return ini.ReadString(setting.Section, setting.Key, setting.Default);
}

int ReadSetting(const TIniFile &ini, const TSetting<int> &setting) {
    return std::clamp(ini.ReadInteger(setting.Section, setting.Key, setting.Default),
                      setting.Range.Min, setting.Range.Max);
}

bool ReadSetting(const TIniFile &ini, const TSetting<bool> &setting) {
    return ini.ReadBool(setting.Section, setting.Key, setting.Default);
}

TWriteResult WriteSetting(TIniFile &ini, const TSetting<QString> &setting, const QString &value) {
    return ini.WriteString(setting.Section, setting.Key, value);
}

TWriteResult WriteSetting(TIniFile &ini, const TSetting<int> &setting, int value) {
    return ini.WriteInteger(setting.Section, setting.Key, value);
}

TWriteResult WriteSetting(TIniFile &ini, const TSetting<bool> &setting, bool value) {
    return ini.WriteBool(setting.Section, setting.Key, value);
}

TWriteResult WriteSetting(TIniFile &ini, const TSetting<QDateTime> &setting,
                          const QDateTime &value) {
    return ini.WriteDateTime(setting.Section, setting.Key, value);
}

TWriteResult WriteBatch(TIniFile &ini, const std::function<void(TSettingsBatch &)> &writes) {
    TSettingsBatch batch(ini);
    return ini.Update([&] { writes(batch); });
}
