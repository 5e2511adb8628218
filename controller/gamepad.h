#pragma once

#include "controllerstate.h"
#include "devicepresence.h"
#include "mailbox.h"
#include "stickreader.h"

#include <QObject>

#include <memory>

// The controller that drives, as the GUI thread sees it: the first one found,
// then, when it goes, the next one connected. It is read by event on a thread
// of its own (TStickReader) and its newest reading handed over through a
// mailbox. SDL is opened there only once the machine has such a device, and
// stays open while the gamepad lives, also when it is stopped: SDL forgets its
// virtual devices and the events of its hotplug when its subsystem quits.
class TGamepad : public QObject {
    Q_OBJECT

public:
    // deviceCheck runs on the reading thread, at each Start and at each change
    // in folders until SDL is open.
    explicit TGamepad(TDeviceCheck deviceCheck = JoystickDeviceOnMachine,
                      const QStringList &folders = DeviceFolders(), QObject *parent = nullptr);
    ~TGamepad() override; // the reading thread stopped and joined, SDL quit

    // Starts looking; SDL is opened once a device is there. Without SDL it
    // stays idle and says why.
    void Start();
    // Closes the controller and reads no more until the next Start; a
    // connected state ends with one disconnected.
    void Stop();
    // SDL is open, as the reading thread last said.
    bool IsStarted() const;
    QString Error() const;
    const TControllerState &State() const;

signals:
    // Each changed reading; Connected false once when the controller goes.
    void StateRead(const TControllerState &state);

private:
    void Take(TStickReport &&report);

    bool FLooking = false;
    unsigned FGeneration = 0; // of the last Start or Stop
    bool FStarted = false;
    QString FError;
    TControllerState FState;
    TMailbox<TStickReport> FReports;
    TStickReader FReader; // after the mailbox it posts to: it goes first
};
