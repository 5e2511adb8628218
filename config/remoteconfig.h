#pragma once

#include "settings.h"

#include <QtGlobal>

// Who may reach the control API: nobody (nothing listens), this computer
// only (loopback), or the network (every address, still with the token).
enum class TRemoteAccess { Off, ThisComputer, Network };

struct TRemoteSettings {
    TRemoteAccess Access = TRemoteAccess::Off;
    quint16 Port = Settings::DefaultRemotePort;

    friend bool operator==(const TRemoteSettings &, const TRemoteSettings &) = default;
};

// [remote] of config.ini: access "off", "local" or "network" (any other text
// reads as off), port from 1024 to 65535 (one outside reads as its nearest
// end, one that is no number as the default).
TRemoteSettings ReadRemoteSettings(const TIniFile &ini);
// In one batch. A file without [remote] gets none while the API stays off;
// a key that reads as its value already keeps its line.
TWriteResult WriteRemoteSettings(TIniFile &ini, const TRemoteSettings &settings);
void WriteRemoteSettings(TSettingsBatch &batch, const TRemoteSettings &settings);
