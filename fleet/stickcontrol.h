#pragma once

#include "controllerconfig.h"
#include "devicepresence.h"
#include "stickdriver.h"

#include <QObject>

#include <memory>

class TCamera;
class TGamepad;
struct TControllerState;

// The driver's commands as camera operations: the stick in its group's
// replaceable place, the D-pad and buttons in order like the pad's own. The
// camera choices are not the camera's to act on and are left out.
void SendStickCommands(TCamera &camera, const TStickCommands &commands);

// The game controller wired to the selected camera: read on a thread of its
// own (TGamepad), its readings turned into commands here on the GUI thread.
class TStickControl : public QObject {
    Q_OBJECT

public:
    explicit TStickControl(TCamera &camera, TDeviceCheck deviceCheck = JoystickDeviceOnMachine,
                           QObject *parent = nullptr);
    ~TStickControl() override; // Stop()

    // Starts reading when enabled; called once the window is on the screen.
    void Start();
    void SetSettings(const TControllerSettings &settings);
    // Sends the stops of whatever the controller moves and reads no more.
    void Stop();
    // The gamepad while one is being read, else nullptr.
    TGamepad *Gamepad() const;
    // Steers this camera from now on; the old one gets the stops of what the
    // controller moved on it, and nothing held at the switch moves this one.
    void SetCamera(TCamera &camera);

signals:
    void StateRead(const TControllerState &state);
    // A camera button: the camera counted from 0, which may not exist.
    void CameraWanted(int index);
    // 1 for the next camera, -1 for the previous one.
    void CameraStepWanted(int step);
    // A recall went to the camera.
    void PresetRecalled(int preset);

private:
    void OnStateRead(const TControllerState &state);
    void OnApplicationStateChanged(Qt::ApplicationState state);
    bool Listening() const;
    void Send(const TStickCommands &commands);

    TCamera *FCamera;
    TDeviceCheck FDeviceCheck;
    TControllerSettings FSettings;
    TStickDriver FDriver;
    bool FStarted = false;
    std::unique_ptr<TGamepad> FGamepad;
};
