#include "remoteconfig.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// As the file spells each one.
const std::array<std::pair<TRemoteAccess, QString>, 3> AccessWords{{
    {TRemoteAccess::Off, u"off"_s},
    {TRemoteAccess::ThisComputer, u"local"_s},
    {TRemoteAccess::Network, u"network"_s},
}};

QString AccessWord(TRemoteAccess access) {
    for (const auto &[value, word] : AccessWords)
        if (value == access)
            return word;
    return AccessWords.front().second;
}

TRemoteAccess AccessOf(const QString &word) {
    for (const auto &[value, known] : AccessWords)
        if (word.compare(known, Qt::CaseInsensitive) == 0)
            return value;
    // A word this program does not know opens nothing.
    return TRemoteAccess::Off;
}

} // namespace

TRemoteSettings ReadRemoteSettings(const TIniFile &ini) {
    using namespace Settings;
    return {AccessOf(ReadSetting(ini, RemoteAccess).trimmed()),
            quint16(ReadSetting(ini, RemotePort))};
}

void WriteRemoteSettings(TSettingsBatch &batch, const TRemoteSettings &settings) {
    using namespace Settings;
    const TIniFile &ini = batch.Ini();
    if (settings == TRemoteSettings{} && !ini.SectionHasKeys(RemoteAccess.Section))
        return;
    const TRemoteSettings stored = ReadRemoteSettings(ini);
    if (stored.Access != settings.Access || !ini.HasKey(RemoteAccess.Section, RemoteAccess.Key))
        batch.Write(RemoteAccess, AccessWord(settings.Access));
    if (stored.Port != settings.Port || !ini.HasKey(RemotePort.Section, RemotePort.Key))
        batch.Write(RemotePort, int(settings.Port));
}

TWriteResult WriteRemoteSettings(TIniFile &ini, const TRemoteSettings &settings) {
    return WriteBatch(ini, [&](TSettingsBatch &batch) { WriteRemoteSettings(batch, settings); });
}
