#include "fleet.h"

#include "camerapassword.h"
#include "config.h"
#include "idletimer.h"
#include "presetnumbers.h"
#include "station.h"
#include "stickcontrol.h"

#include <utility>

namespace {

// A new error line waits until the operator has let the window be that long.
const int ErrorIdleMs = 1000;
// From the close, or a camera's removal, to the end of its worker, whatever the camera does.
constexpr auto DrainBudget = std::chrono::seconds(5);

} // namespace

TCameraFleet::TCameraFleet(std::vector<std::unique_ptr<TStation>> stations, int selected,
                           TDeviceCheck deviceCheck, QObject *parent)
    : QObject(parent)
    , FStations(std::move(stations))
    , FSelected(selected)
    , FSteering(FStations.at(selected).get())
    , FStick(std::make_unique<TStickControl>(FStations[selected]->Camera(), std::move(deviceCheck)))
    , FErrorTimer(new TIdleTimer(ErrorIdleMs, this)) {
    for (const auto &station : FStations)
        Adopt(*station);
    connect(FStick.get(), &TStickControl::CameraWanted, this, &TCameraFleet::Select);
    connect(FStick.get(), &TStickControl::CameraStepWanted, this, &TCameraFleet::Step);
    connect(FStick.get(), &TStickControl::PresetRecalled, this,
            [this](int preset) { emit PresetRecalled(&Selected(), preset); });
    connect(FErrorTimer, &TIdleTimer::timeout, this, [this] { Poll(TPolled::Errors); });
}

TCameraFleet::~TCameraFleet() {
    FSteering.SetTarget(nullptr);
    // The controller before the cameras it points at.
    FStick.reset();
}

int TCameraFleet::Count() const {
    return int(FStations.size());
}

TStation &TCameraFleet::Station(int index) const {
    return *FStations.at(index);
}

int TCameraFleet::SelectedIndex() const {
    return FSelected;
}

TStation &TCameraFleet::Selected() const {
    return *FStations.at(FSelected);
}

TSteering &TCameraFleet::Steering() {
    return FSteering;
}

TStickControl &TCameraFleet::Stick() const {
    return *FStick;
}

void TCameraFleet::Adopt(TStation &station) {
    // The camera tells when it has something to say; nothing is looked at otherwise.
    station.Camera().WatchNews(thread(), [this] { News(); });
    const TStation *adopted = &station;
    connect(&station.Password(), &TCameraPassword::Notice, this,
            [this, adopted](const QString &line) { emit Notice(adopted, line); });
}

void TCameraFleet::Start(bool watching) {
    FStarted = true;
    FWatching = watching;
    // Loading SDL must not delay the first frame either.
    FStick->Start();
    for (const auto &station : FStations) {
        // The keyring, and with it D-Bus, only now and only for a camera with a user name.
        station->Password().Start();
        // The picture opens with the login, once the keyring has answered.
        connect(&station->Password(), &TCameraPassword::LoginChanged, this,
                &TCameraFleet::PictureChanged);
        StartWatching(*station);
    }
}

void TCameraFleet::StartWatching(TStation &station) {
    TCamera &camera = station.Camera();
    // The lamps are live from the first frame; only the built-in address,
    // which no operator set, is asked nothing before the operator drives it.
    camera.SetAskBeforeCommand(camera.Host() != DefaultCameraHost);
    camera.SetWatching(FWatching);
}

void TCameraFleet::SetWatching(bool watching) {
    FWatching = watching;
    if (!FStarted)
        return;
    for (const auto &station : FStations)
        station->Camera().SetWatching(watching);
}

bool TCameraFleet::Fast() const {
    return FFast;
}

void TCameraFleet::SetFast(bool fast) {
    const bool changed = fast != FFast;
    FFast = fast;
    for (const auto &station : FStations)
        station->Camera().SetFast(fast);
    if (changed)
        emit FastChanged(fast);
}

const TPadSpeeds &TCameraFleet::Speeds() const {
    return FSpeeds;
}

void TCameraFleet::SetSpeeds(const TPadSpeeds &speeds) {
    FSpeeds = speeds;
    for (const auto &station : FStations)
        station->Camera().SetSpeeds(speeds);
}

void TCameraFleet::Select(int index) {
    if (index < 0 || index >= Count() || index == FSelected)
        return;
    TStation &station = *FStations[index];
    // The old camera's stops first, for the pad and keys and for the stick.
    FSteering.SetTarget(&station);
    FStick->SetCamera(station.Camera());
    FSelected = index;
    // Its lamp as it is now, not as at the last look.
    if (station.UpdateLink())
        emit LinkChanged(index);
    emit SelectionChanged(index);
}

void TCameraFleet::Step(int step) {
    const int count = Count();
    Select(((FSelected + step) % count + count) % count);
}

void TCameraFleet::Home() {
    Selected().Camera().Home();
}

void TCameraFleet::RecallPreset(int index) {
    Selected().Camera().GotoPreset(index);
    if (IsOfferedPreset(index))
        emit PresetRecalled(&Selected(), index);
}

bool TCameraFleet::RecallShownPreset(int index) {
    if (!Selected().PresetShown(index))
        return false;
    RecallPreset(index);
    return true;
}

void TCameraFleet::StorePreset(int index) {
    Selected().Camera().StorePreset(index);
}

bool TCameraFleet::Reconcile(const QList<TFleetCamera> &cameras) {
    TStation *selected = &Selected();
    std::vector<std::unique_ptr<TStation>> old = std::exchange(FStations, {});
    int newSelected = 0;
    for (int i = 0; i < cameras.size(); ++i) {
        const TFleetCamera &camera = cameras[i];
        std::unique_ptr<TStation> station;
        const bool kept =
            camera.Origin >= 0 && camera.Origin < int(old.size()) && old[camera.Origin];
        if (kept)
            station = std::move(old[camera.Origin]);
        else
            station = std::make_unique<TStation>(i + 1, camera.Config);
        // What the old address said is over, shown or still to come.
        if (kept && station->Config().Host != camera.Config.Host) {
            QStringList over;
            station->Camera().FetchErrors(&over);
            emit StationForgotten(station.get());
        }
        station->Apply(i + 1, camera.Config, camera.Password, camera.PasswordEdited);
        if (station.get() == selected)
            newSelected = i;
        FStations.push_back(std::move(station));
        if (!kept) {
            Adopt(*FStations.back());
            emit StationAdded(FStations.back().get());
        }
    }
    // A removed camera that was selected gets the stops of the pad, the keys
    // and the stick before it retires.
    TStation &now = *FStations[newSelected];
    FSteering.SetTarget(&now);
    FStick->SetCamera(now.Camera());
    const auto deadline = std::chrono::steady_clock::now() + DrainBudget;
    for (auto &station : old) {
        if (!station)
            continue;
        emit StationForgotten(station.get());
        station->Camera().BeginShutdown(deadline);
        FRetired.push_back(std::move(station));
    }
    const bool moved = newSelected != FSelected || &now != selected;
    FSelected = newSelected;
    for (const auto &station : FStations) {
        station->Camera().SetSpeeds(FSpeeds);
        station->Camera().SetFast(FFast);
        if (FStarted)
            StartWatching(*station);
    }
    emit CamerasChanged();
    // A new host starts untried: shown now, not at the next tick.
    Poll(TPolled::Links);
    return moved;
}

void TCameraFleet::StopInputs() {
    FSteering.ReleaseAll();
    // A deflected stick's stops; it reads no more.
    FStick->Stop();
}

void TCameraFleet::Shutdown(std::chrono::steady_clock::time_point closedAt) {
    // Nothing is looked at after this.
    delete std::exchange(FErrorTimer, nullptr);
    FShutDown = true;
    StopInputs();
    // Every camera drains at the same time, within what is left of the one budget.
    const auto deadline = closedAt + DrainBudget;
    for (const auto *stations : {&FStations, &FRetired})
        for (const auto &station : *stations)
            station->Camera().BeginShutdown(deadline);
    for (const auto *stations : {&FStations, &FRetired})
        for (const auto &station : *stations)
            station->Camera().Shutdown(deadline);
    FSteering.SetTarget(nullptr);
    FRetired.clear();
}

void TCameraFleet::News() {
    if (FShutDown)
        return;
    Poll(TPolled::Links);
    FErrorTimer->Arm();
}

void TCameraFleet::TakeRecoveries() {
    // What is shown came before its camera answered again; the lines still
    // pending after it are newer and come at the next look.
    for (const auto &station : FStations)
        if (station->Camera().TakeRecovery())
            emit Recovered(station.get());
}

void TCameraFleet::Poll(TPolled what) {
    if (what == TPolled::Errors) {
        TakeRecoveries();
        for (const auto &station : FStations) {
            QStringList lines;
            station->Camera().FetchErrors(&lines);
            if (!lines.isEmpty())
                emit ErrorLine(station.get(), lines.last());
        }
        return;
    }
    bool selectedChanged = false;
    for (int i = 0; i < Count(); ++i) {
        TStation &station = *FStations[i];
        QList<int> stored;
        station.Camera().FetchStoredPresets(&stored);
        for (const int preset : stored)
            emit PresetStored(&station, preset);
        if (station.UpdateLink()) {
            selectedChanged = selectedChanged || i == FSelected;
            emit LinkChanged(i);
        }
    }
    // The old failure goes with the green lamp, not a second later.
    if (selectedChanged)
        TakeRecoveries();
}
