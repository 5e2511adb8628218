#pragma once

#include "cameraconfig.h"
#include "remotecall.h"
#include "remotecommands.h"
#include "steering.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class TCameraFleet;
class TStation;

// What the control API's calls do, on the GUI thread: each carried out as the
// window's own input would be. A move holds through the one steering rule
// for its lease and is renewed by the same move again; when the lease runs
// out, its session closes or a stop comes, it lets go, and the steering
// sends the one stop of its group.
class TRemoteControl : public QObject {
    Q_OBJECT

public:
    // The selected camera's settings with a preset's new name: written to the
    // configuration and applied; whether that succeeded.
    using TPresetNamer = std::function<bool(int index, const TCameraConfig &config)>;

    explicit TRemoteControl(TCameraFleet &fleet, QObject *parent = nullptr);
    ~TRemoteControl() override; // lets go of every move held

    // Carries the call out at once; a Closed call's answer is empty.
    TRemoteAnswer Handle(const TRemoteCall &call);
    // Where the events go, each a JSON object, in the order they happened.
    void SetBroadcast(std::function<void(QByteArray)> broadcast);
    void SetPresetNamer(TPresetNamer namer);

signals:
    // A recall that came through the API, for the window's status bar.
    void PresetRecalled(const TStation *station, int preset);

private:
    // Who holds a move: every HTTP request shares one, each WebSocket has its own.
    struct THolder {
        bool Socket = false;
        std::uint64_t Session = 0;
        friend bool operator==(const THolder &, const THolder &) = default;
    };
    struct THold {
        THolder Holder;
        THeldInput Input;
        TMotionCode Code;
        std::optional<TSteerSpeed> Speed;
        std::chrono::steady_clock::time_point Until;
    };

    std::variant<QJsonObject, TRemoteError> Carry(const THolder &holder,
                                                  const TRemoteCommand &command);
    QJsonObject Motion(const THolder &holder, const TRemoteCommand &command);
    std::optional<TSteerSpeed> SpeedOf(const TRemoteCommand &command) const;
    std::variant<QJsonObject, TRemoteError> Name(const TRemoteCommand &command);
    // Lets go of the holds that match, together.
    void LetGo(const std::function<bool(const THold &)> &which);
    void Expire();
    // The one timer, at the nearest end of a lease; stopped while nothing is held.
    void Arm();
    QJsonObject State() const;
    QJsonArray Cameras() const;
    void Broadcast(const QJsonObject &event) const;

    TCameraFleet &FFleet;
    std::vector<THold> FHolds;
    std::uint32_t FNextInput = 1;
    QTimer FLeaseTimer;
    std::function<void(QByteArray)> FBroadcast;
    TPresetNamer FNamer;
};
