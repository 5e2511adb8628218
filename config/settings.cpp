#include "settings.h"

QString ReadSetting(const TIniFile &ini, const TSetting<QString> &setting) {
    return ini.ReadString(setting.Section, setting.Key, setting.Default);
}

int ReadSetting(const TIniFile &ini, const TSetting<int> &setting) {
    return ini.ReadInteger(setting.Section, setting.Key, setting.Default);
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
