#include "station.h"

#include "camera.h"
#include "camerapassword.h"
#include "config.h"
#include "i18n.h"
#include "presetname.h"
#include "presetnumbers.h"
#include "snapshotfetcher.h"

using namespace Qt::Literals::StringLiterals;

TStation::TStation(int number, const TCameraConfig &config, QObject *parent)
    : QObject(parent)
    , FNumber(number)
    , FConfig(config)
    , FCamera(std::make_unique<TCamera>(config.Host))
    , FPassword(
          std::make_unique<TCameraPassword>(*FCamera, DisplayName(), config.Host, config.User))
    , FSnapshots(std::make_unique<TSnapshotFetcher>(*FCamera))
    , FLink(FCamera->Link()) {}

TStation::~TStation() = default;

TCamera &TStation::Camera() const {
    return *FCamera;
}

TCameraPassword &TStation::Password() const {
    return *FPassword;
}

const TCameraLogin &TStation::Login() const {
    return FCamera->Login();
}

const TCameraLink &TStation::Link() const {
    return FLink;
}

bool TStation::UpdateLink() {
    const TCameraLink link = FCamera->Link();
    if (link == FLink)
        return false;
    FLink = link;
    return true;
}

TSnapshotFetcher &TStation::Snapshots() const {
    return *FSnapshots;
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
        return stored.isEmpty() ? PresetDefaultName(index) : stored;
    }
    const QString stored = FConfig.Presets.at(index).Name;
    // No name at all shows the default; an emptied one stays empty.
    return PresetDisplayName(index, stored.isNull() ? PresetDefaultName(index) : stored);
}

QList<int> TStation::PresetNumbers() const {
    QList<int> numbers;
    for (int index = 0; index < PresetButtonCount; ++index)
        numbers.append(index);
    return numbers + FConfig.MorePresets.keys();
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
    FPassword->Apply(DisplayName(), config.Host, config.User, password, passwordEdited);
}

void TStation::Steer(const TSteerCommand &command) {
    // A motion at its own speeds changes often: it takes its group's one place
    // in the queue, as the stick's do, and so does the stop that ends it.
    bool &latest = FLatest[size_t(command.Group())];
    const bool atOwnSpeed = command.Speed || latest;
    latest = command.Speed.has_value();
    const TSteerSpeed speed = command.Speed.value_or(TSteerSpeed{});
    if (const auto *panTilt = std::get_if<TPanTiltCode>(&command.Code)) {
        if (atOwnSpeed)
            FCamera->PanTiltAt(*panTilt, speed.Pan, speed.Tilt);
        else
            FCamera->PanTilt(*panTilt);
    } else if (const auto *zoom = std::get_if<TZoomCode>(&command.Code)) {
        if (atOwnSpeed)
            FCamera->ZoomAt(*zoom, speed.Zoom);
        else
            FCamera->Zoom(*zoom);
    } else {
        const TFocusCode focus = std::get<TFocusCode>(command.Code);
        if (atOwnSpeed)
            FCamera->FocusAt(focus, speed.Focus);
        else
            FCamera->Focus(focus);
    }
}
