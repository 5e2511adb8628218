#pragma once

#include "controllerstate.h"
#include "devicepresence.h"

#include <QObject>
#include <QTimer>

#include <memory>

class TSdlLibrary;
struct _SDL_GameController;
struct _SDL_Joystick;

// Reads the controller that drives, on the thread that owns it: the first one
// found, then, when it goes, the next one connected. With none attached it
// looks once a second; while one is attached it reads about every 10 ms.
// SDL is opened only once the machine has such a device, and stays open
// while the gamepad lives, also when it is stopped: SDL forgets its virtual
// devices and the events of its hotplug when its subsystem quits.
class TGamepad : public QObject {
    Q_OBJECT

public:
    explicit TGamepad(TDeviceCheck deviceCheck = JoystickDeviceOnMachine,
                      QObject *parent = nullptr);
    ~TGamepad() override;

    // Starts looking; SDL is opened once a device is there. Without SDL it
    // stays idle and says why.
    void Start();
    // Closes the controller and reads no more until the next Start; a
    // connected state ends with one disconnected.
    void Stop();
    // SDL is open.
    bool IsStarted() const;
    QString Error() const;
    const TControllerState &State() const;

signals:
    // Each changed reading; Connected false once when the controller goes.
    void StateRead(const TControllerState &state);

private:
    void Poll();
    bool OpenSdl();
    void OpenFirst();
    void Close();
    TControllerState Read() const;

    TDeviceCheck FDeviceCheck;
    bool FLooking = false;
    std::unique_ptr<TSdlLibrary> FSdl;
    QString FError;
    _SDL_GameController *FController = nullptr;
    _SDL_Joystick *FJoystick = nullptr; // the controller's own, or a plain joystick
    int FInstance = -1;
    TControllerState FState;
    QTimer FTimer;
};
