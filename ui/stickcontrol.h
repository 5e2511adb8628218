#pragma once

#include "devicepresence.h"
#include "inifile.h"
#include "stickdriver.h"

#include <QObject>

#include <memory>

class TCamera;
class TGamepad;
struct TControllerState;

struct TControllerSettings {
    bool Enabled = true;
    bool ActiveWindowOnly = false;
    TStickSettings Stick;
};

// [controller] of config.ini; missing keys give the defaults.
TControllerSettings ReadControllerSettings(const TIniFile &ini);
// In one batch.
TWriteResult WriteControllerSettings(TIniFile &ini, const TControllerSettings &settings);

// The driver's commands as camera operations: the stick in its group's
// replaceable place, the D-pad and buttons in order like the pad's own.
void SendStickCommands(TCamera &camera, const TStickCommands &commands);

// The game controller wired to the camera, all on the GUI thread.
class TStickControl : public QObject {
    Q_OBJECT

public:
    explicit TStickControl(TCamera &camera, TDeviceCheck deviceCheck = JoystickDeviceOnMachine,
                           QObject *parent = nullptr);
    ~TStickControl() override; // Stop()

    // Opens SDL when enabled; called once the window is on the screen.
    void Start();
    void SetSettings(const TControllerSettings &settings);
    // Sends the stops of whatever the controller moves and reads no more.
    void Stop();
    // The gamepad while one is being read, else nullptr.
    TGamepad *Gamepad() const;

signals:
    void StateRead(const TControllerState &state);

private:
    void OnStateRead(const TControllerState &state);
    void OnApplicationStateChanged(Qt::ApplicationState state);
    bool Listening() const;

    TCamera &FCamera;
    TDeviceCheck FDeviceCheck;
    TControllerSettings FSettings;
    TStickDriver FDriver;
    bool FStarted = false;
    std::unique_ptr<TGamepad> FGamepad;
};
