#include "remotecontrol.h"

#include "fleet.h"
#include "presetnumbers.h"
#include "station.h"

#include <QJsonDocument>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

QString LinkName(TCameraLink::TState state) {
    switch (state) {
    case TCameraLink::Untried:
        return u"untried"_s;
    case TCameraLink::Answering:
        return u"answering"_s;
    case TCameraLink::NoAnswer:
        return u"no_answer"_s;
    case TCameraLink::Invalid:
        return u"invalid"_s;
    case TCameraLink::Refused:
        return u"refused"_s;
    case TCameraLink::Unsupported:
        break;
    }
    return u"unsupported"_s;
}

QJsonObject Ok() {
    return {{u"ok"_s, true}};
}

TRemoteError NotShown(const TStation &station, int preset) {
    return {409, u"not_shown"_s, u"preset"_s,
            u"Preset "_s + QString::number(preset) + u" has no button on camera "_s +
                QString::number(station.Number()) + u'.'};
}

} // namespace

TRemoteControl::TRemoteControl(TCameraFleet &fleet, QObject *parent)
    : QObject(parent)
    , FFleet(fleet) {
    FLeaseTimer.setSingleShot(true);
    FLeaseTimer.setTimerType(Qt::PreciseTimer);
    connect(&FLeaseTimer, &QTimer::timeout, this, &TRemoteControl::Expire);
    connect(&fleet, &TCameraFleet::SelectionChanged, this, [this](int index) {
        Broadcast({{u"event"_s, u"selected"_s}, {u"camera"_s, index + 1}});
    });
    connect(&fleet, &TCameraFleet::LinkChanged, this, [this](int index) {
        Broadcast({{u"event"_s, u"link"_s},
                   {u"camera"_s, index + 1},
                   {u"link"_s, LinkName(FFleet.Station(index).Link().State)}});
    });
    connect(&fleet, &TCameraFleet::PresetRecalled, this,
            [this](const TStation *station, int preset) {
                Broadcast({{u"event"_s, u"preset_recalled"_s},
                           {u"camera"_s, station->Number()},
                           {u"preset"_s, preset}});
            });
    connect(&fleet, &TCameraFleet::PresetStored, this, [this](const TStation *station, int preset) {
        Broadcast({{u"event"_s, u"preset_stored"_s},
                   {u"camera"_s, station->Number()},
                   {u"preset"_s, preset}});
    });
    connect(&fleet, &TCameraFleet::ErrorLine, this,
            [this](const TStation *station, const QString &line) {
                Broadcast({{u"event"_s, u"error"_s},
                           {u"camera"_s, station->Number()},
                           {u"line"_s, line}});
            });
    connect(&fleet, &TCameraFleet::FastChanged, this, [this](bool fast) {
        Broadcast({{u"event"_s, u"fast"_s}, {u"fast"_s, fast}});
    });
    connect(&fleet, &TCameraFleet::CamerasChanged, this, [this] {
        Broadcast({{u"event"_s, u"cameras"_s}});
    });
}

TRemoteControl::~TRemoteControl() {
    LetGo([](const THold &) { return true; });
}

void TRemoteControl::SetBroadcast(std::function<void(QByteArray)> broadcast) {
    FBroadcast = std::move(broadcast);
}

void TRemoteControl::SetPresetNamer(TPresetNamer namer) {
    FNamer = std::move(namer);
}

TRemoteAnswer TRemoteControl::Handle(const TRemoteCall &call) {
    const THolder holder{call.Kind != TRemoteCall::Request,
                         call.Kind == TRemoteCall::Request ? 0 : call.Session};
    if (call.Kind == TRemoteCall::Closed) {
        LetGo([&holder](const THold &hold) { return hold.Holder == holder; });
        return {};
    }
    const TParsedCall parsed = ParseRemoteCall(call);
    if (const auto *error = std::get_if<TRemoteError>(&parsed.Result))
        return RemoteErrorAnswer(call, parsed.Id, *error);
    const auto carried = Carry(holder, std::get<TRemoteCommand>(parsed.Result));
    if (const auto *error = std::get_if<TRemoteError>(&carried))
        return RemoteErrorAnswer(call, parsed.Id, *error);
    return RemoteAnswer(call, parsed.Id, 200, std::get<QJsonObject>(carried));
}

std::variant<QJsonObject, TRemoteError> TRemoteControl::Carry(const THolder &holder,
                                                              const TRemoteCommand &command) {
    switch (command.Verb) {
    case TRemoteVerb::State:
        return State();
    case TRemoteVerb::Cameras:
        return QJsonObject{{u"cameras"_s, Cameras()}};
    case TRemoteVerb::Select:
        if (command.Camera > FFleet.Count())
            return TRemoteError{400, u"out_of_range"_s, u"camera"_s,
                                u"There are "_s + QString::number(FFleet.Count()) + u" cameras."_s};
        FFleet.Select(command.Camera - 1);
        return Ok();
    case TRemoteVerb::Recall:
        // As the digit keys: only a preset that has a button.
        if (!FFleet.RecallShownPreset(command.Preset))
            return NotShown(FFleet.Selected(), command.Preset);
        emit PresetRecalled(&FFleet.Selected(), command.Preset);
        return Ok();
    case TRemoteVerb::Store:
        // As the button's menu: only a preset that has a button.
        if (!FFleet.Selected().PresetShown(command.Preset))
            return NotShown(FFleet.Selected(), command.Preset);
        FFleet.StorePreset(command.Preset);
        return Ok();
    case TRemoteVerb::Name:
        return Name(command);
    case TRemoteVerb::Home:
        FFleet.Home();
        return Ok();
    case TRemoteVerb::Move:
    case TRemoteVerb::Zoom:
    case TRemoteVerb::Focus:
        return Motion(holder, command);
    case TRemoteVerb::Stop:
        LetGo([&holder](const THold &hold) { return hold.Holder == holder; });
        return Ok();
    case TRemoteVerb::Fast:
        FFleet.SetFast(command.Fast);
        return Ok();
    }
    return Ok();
}

std::optional<TSteerSpeed> TRemoteControl::SpeedOf(const TRemoteCommand &command) const {
    const TPadSpeed &pad = FFleet.Fast() ? FFleet.Speeds().Fast : FFleet.Speeds().Slow;
    TSteerSpeed speed;
    switch (GroupOf(command.Code)) {
    case TMotionGroup::PanTilt:
        if (!command.Pan && !command.Tilt)
            return std::nullopt;
        // The one left out goes at the pad's speed.
        speed.Pan = command.Pan.value_or(pad.Pan);
        speed.Tilt = command.Tilt.value_or(pad.Tilt);
        return speed;
    case TMotionGroup::Zoom:
        if (!command.Speed)
            return std::nullopt;
        speed.Zoom = *command.Speed;
        return speed;
    case TMotionGroup::Focus:
        break;
    }
    if (!command.Speed)
        return std::nullopt;
    speed.Focus = *command.Speed;
    return speed;
}

QJsonObject TRemoteControl::Motion(const THolder &holder, const TRemoteCommand &command) {
    const TMotionGroup group = GroupOf(command.Code);
    const auto held = std::find_if(FHolds.begin(), FHolds.end(), [&](const THold &hold) {
        return hold.Holder == holder && GroupOf(hold.Code) == group;
    });
    if (IsStop(command.Code)) {
        if (held != FHolds.end()) {
            const THeldInput input = held->Input;
            LetGo([&input](const THold &hold) { return hold.Input == input; });
        }
        return Ok();
    }
    const std::optional<TSteerSpeed> speed = SpeedOf(command);
    const auto until = std::chrono::steady_clock::now() + command.Lease;
    TSteering &steering = FFleet.Steering();
    THeldInput input{THeldInput::Remote, 0};
    if (held == FHolds.end()) {
        input.Id = FNextInput++;
        FHolds.push_back({holder, input, command.Code, speed, until});
        steering.Press(input, command.Code, speed);
    } else {
        input = held->Input;
        held->Until = until;
        // The same move again only renews the lease; so does it for a hold a
        // camera switch or the close let go of, which must not move the new
        // camera until it has ended. Another direction or speed is a new press.
        if (held->Code != command.Code || held->Speed != speed) {
            held->Code = command.Code;
            held->Speed = speed;
            steering.Press(input, command.Code, speed);
        }
    }
    Arm();
    return {{u"ok"_s, true},
            {u"held"_s, steering.IsHeld(input)},
            {u"lease"_s, qint64(command.Lease.count())}};
}

std::variant<QJsonObject, TRemoteError> TRemoteControl::Name(const TRemoteCommand &command) {
    const TStation &station = FFleet.Selected();
    if (!station.PresetShown(command.Preset))
        return NotShown(station, command.Preset);
    TCameraConfig config = station.Config();
    // An empty name gives the preset its default again.
    const QString name = command.Name.isEmpty() ? QString() : command.Name;
    if (command.Preset < PresetButtonCount)
        config.Presets[command.Preset].Name = name;
    else
        config.MorePresets[command.Preset].Name = name;
    if (!FNamer || !FNamer(FFleet.SelectedIndex(), config))
        return TRemoteError{
            500, u"not_written"_s, {}, u"The configuration could not be written."_s};
    return Ok();
}

void TRemoteControl::LetGo(const std::function<bool(const THold &)> &which) {
    std::vector<THeldInput> inputs;
    for (const THold &hold : FHolds)
        if (which(hold))
            inputs.push_back(hold.Input);
    if (inputs.empty())
        return;
    std::erase_if(FHolds, which);
    FFleet.Steering().Release(inputs);
    Arm();
}

void TRemoteControl::Expire() {
    const auto now = std::chrono::steady_clock::now();
    LetGo([now](const THold &hold) { return hold.Until <= now; });
    Arm();
}

void TRemoteControl::Arm() {
    if (FHolds.empty()) {
        FLeaseTimer.stop();
        return;
    }
    const auto nearest =
        std::min_element(FHolds.begin(), FHolds.end(), [](const THold &a, const THold &b) {
            return a.Until < b.Until;
        })->Until;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(nearest - std::chrono::steady_clock::now());
    FLeaseTimer.start(std::max(left, std::chrono::milliseconds(0)));
}

QJsonArray TRemoteControl::Cameras() const {
    QJsonArray cameras;
    for (int i = 0; i < FFleet.Count(); ++i) {
        const TStation &station = FFleet.Station(i);
        QJsonObject camera{{u"number"_s, station.Number()},
                           {u"name"_s, station.DisplayName()},
                           {u"selected"_s, i == FFleet.SelectedIndex()},
                           {u"link"_s, LinkName(station.Link().State)},
                           {u"tally"_s, QJsonValue::Null}};
        if (station.Link().State == TCameraLink::NoAnswer)
            camera.insert(u"since"_s, station.Link().Since.toString(u"HH:mm:ss"_s));
        cameras.append(camera);
    }
    return cameras;
}

QJsonObject TRemoteControl::State() const {
    const TStation &selected = FFleet.Selected();
    QJsonArray presets;
    for (const int number : selected.PresetNumbers())
        if (selected.PresetShown(number))
            presets.append(
                QJsonObject{{u"preset"_s, number}, {u"name"_s, selected.PresetName(number)}});
    return {{u"selected"_s, selected.Number()},
            {u"fast"_s, FFleet.Fast()},
            {u"cameras"_s, Cameras()},
            {u"presets"_s, presets}};
}

void TRemoteControl::Broadcast(const QJsonObject &event) const {
    if (FBroadcast)
        FBroadcast(QJsonDocument(event).toJson(QJsonDocument::Compact));
}
