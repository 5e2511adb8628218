#pragma once

#include "camera.h"
#include "cameraconfig.h"
#include "devicepresence.h"
#include "steering.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

class TIdleTimer;
class TStation;
class TStickControl;

// A camera as the settings left it.
struct TFleetCamera {
    TCameraConfig Config;
    QString Password;
    bool PasswordEdited = false;
    int Origin = -1; // its index before, or -1 for a new one
};

// The cameras the operator drives: a station for each, the removed ones still
// draining, which one is selected and what steers it. Every input steers the
// selected camera; what it was given ends in its stop before another is
// selected, and every camera's worker ends within one budget at the close.
class TCameraFleet : public QObject {
    Q_OBJECT

public:
    // stations: at least one. The game controller steers the selected one
    // once started; deviceCheck tells when its library may be opened.
    TCameraFleet(std::vector<std::unique_ptr<TStation>> stations, int selected,
                 TDeviceCheck deviceCheck, QObject *parent = nullptr);
    ~TCameraFleet() override;

    int Count() const;
    TStation &Station(int index) const;
    int SelectedIndex() const;
    TStation &Selected() const;
    // The pad, the keys and the picture press and release through it.
    TSteering &Steering();
    TStickControl &Stick() const;

    // Once the first frame is up: the keyring, the lamps and the game controller.
    void Start(bool watching);
    // Nobody looks at the lamps of a minimised window: the questions wait for its return.
    void SetWatching(bool watching);
    bool Fast() const;
    void SetFast(bool fast);
    const TPadSpeeds &Speeds() const;
    void SetSpeeds(const TPadSpeeds &speeds);

    // Selecting sends nothing by itself; the old camera gets the stops of what
    // is held, and what is still held does nothing to the new one.
    void Select(int index);
    // 1 for the next camera, -1 for the previous one, round the end.
    void Step(int step);
    void Home();
    void RecallPreset(int index);
    // Only a preset that has a button; whether it was sent.
    bool RecallShownPreset(int index);
    void StorePreset(int index);

    // The settings' OK: a renamed or moved camera keeps its worker, a removed
    // one gets its stops and drains until the close. Whether the selection
    // moved to another place or camera.
    bool Reconcile(const QList<TFleetCamera> &cameras);

    // Every held input's stop, and the game controller reads no more.
    void StopInputs();
    // The close: every camera, the removed ones too, drains at the same time
    // and has ended by closedAt plus the one budget.
    void Shutdown(std::chrono::steady_clock::time_point closedAt);

signals:
    void SelectionChanged(int index);
    // The stations were rearranged: a station's index may have changed.
    void CamerasChanged();
    void StationAdded(TStation *station);
    // What the station said is over: its address changed, or it went.
    void StationForgotten(const TStation *station);
    // The newest of the camera's error lines since the last.
    void ErrorLine(const TStation *station, const QString &line);
    // A keyring line for the status bar.
    void Notice(const TStation *station, const QString &line);
    void LinkChanged(int index);
    // The camera answers again: the lines from before are over.
    void Recovered(const TStation *station);
    void PresetStored(TStation *station, int preset);
    // A recall went to the camera, from whichever input.
    void PresetRecalled(const TStation *station, int preset);
    // Fast was turned on or off, from whichever input.
    void FastChanged(bool fast);
    // The selected camera's live picture may open or change: its login did.
    void PictureChanged();

private:
    enum class TPolled { Errors, Links };
    // What the cameras report, as the fleet's signals.
    void Poll(TPolled what);
    // A camera has a new error line, link, recovery or stored preset.
    void News();
    void TakeRecoveries();
    void Adopt(TStation &station);
    void StartWatching(TStation &station);

    std::vector<std::unique_ptr<TStation>> FStations;
    // Removed in the settings: their queues drain until the close.
    std::vector<std::unique_ptr<TStation>> FRetired;
    int FSelected;
    TSteering FSteering;
    // Released before the stations: its stops go to the selected camera's queue.
    std::unique_ptr<TStickControl> FStick;
    TIdleTimer *FErrorTimer;
    TPadSpeeds FSpeeds;
    bool FFast = false;
    bool FStarted = false;
    bool FWatching = false;
    bool FShutDown = false;
};
