#include "session.h"

#include "cameraconfig.h"
#include "config.h"
#include "fleet.h"
#include "i18n.h"
#include "inifile.h"
#include "settings.h"
#include "station.h"
#include "stickcontrol.h"

#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

TSession::TSession() = default;
TSession::TSession(TSession &&) noexcept = default;
TSession &TSession::operator=(TSession &&) noexcept = default;

TSession::~TSession() = default;

TSession OpenSession(TDeviceCheck deviceCheck) {
    TSession session;
    const QString directory = ConfigDirectory();
    ForceDirectories(directory);
    session.Ini = std::make_unique<TIniFile>(directory + u"config.ini"_s);
    const QString code = ReadSetting(*session.Ini, Settings::Language);
    CurrentLanguage = code.isEmpty() ? DetectSystemLanguage() : LanguageFromCode(code);
    const QList<TCameraConfig> cameras = ReadCameras(*session.Ini);
    std::vector<std::unique_ptr<TStation>> stations;
    for (int i = 0; i < cameras.size(); ++i)
        stations.push_back(std::make_unique<TStation>(i + 1, cameras[i]));
    session.Fleet = std::make_unique<TCameraFleet>(
        std::move(stations), ReadSelectedCamera(*session.Ini, int(cameras.size())),
        std::move(deviceCheck));
    session.Fleet->Stick().SetSettings(ReadControllerSettings(*session.Ini));
    session.PictureFactory = MakePictureStream;
    return session;
}
