#include "station.h"

#include "camera.h"
#include "camerapassword.h"
#include "config.h"
#include "i18n.h"
#include "presetnumbers.h"

using namespace Qt::Literals::StringLiterals;

TStation::TStation(int number, const TCameraConfig &config, QObject *parent)
    : QObject(parent)
    , FNumber(number)
    , FConfig(config)
    , FCamera(std::make_unique<TCamera>(config.Host))
    , FPassword(std::make_unique<TCameraPassword>(*FCamera, config.Host, config.User)) {}

TStation::~TStation() = default;

TCamera &TStation::Camera() const {
    return *FCamera;
}

TCameraPassword &TStation::Password() const {
    return *FPassword;
}

const TCameraConfig &TStation::Config() const {
    return FConfig;
}

int TStation::Number() const {
    return FNumber;
}

QString TStation::DisplayName() const {
    return FConfig.Name.isEmpty() ? TrFmt(u"main.camera.default"_s, {FNumber}) : FConfig.Name;
}

QString TStation::PresetName(int index) const {
    if (index >= PresetButtonCount) {
        // Past the ten the table has no default in its cells: an empty name is none.
        const QString stored = FConfig.MorePresets.value(index).Name;
        return stored.isEmpty() ? TrFmt(u"main.preset.default"_s, {index}) : stored;
    }
    const QString stored = FConfig.Presets.at(index).Name;
    // No name at all shows the default; an emptied one stays empty.
    return PresetDisplayName(index,
                             stored.isNull() ? TrFmt(u"main.preset.default"_s, {index}) : stored);
}

bool TStation::PresetShown(int index) const {
    if (index >= 0 && index < PresetButtonCount)
        return FConfig.Presets.at(index).Enabled;
    const auto preset = FConfig.MorePresets.constFind(index);
    return IsMorePreset(index) && preset != FConfig.MorePresets.cend() && preset->Enabled;
}

void TStation::Apply(int number, const TCameraConfig &config, const QString &password,
                     bool passwordEdited) {
    FNumber = number;
    FConfig = config;
    FCamera->SetHost(config.Host);
    FPassword->Apply(config.Host, config.User, password, passwordEdited);
}

void TStation::Steer(const TSteerCommand &command) {
    switch (command.Group) {
    case TSteerGroup::PanTilt:
        FCamera->PanTilt(command.Code);
        break;
    case TSteerGroup::Zoom:
        FCamera->Zoom(command.Code);
        break;
    case TSteerGroup::Focus:
        FCamera->Focus(command.Code);
        break;
    }
}
