#pragma once

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Whether the machine has a joystick or game controller at all, without
// loading SDL: asked when looking starts and at each change in the device
// folders until one is there, on the thread that reads the controller.
using TDeviceCheck = std::function<bool()>;

// True when devInput holds a js* node, or the udev database in udevData marks
// an input device as a joystick; only where there is no udev database, an
// event* node in devInput whose keys include joystick or gamepad buttons.
bool JoystickDevicePresent(const QString &devInput, const QString &udevData);

// The same for /dev/input and /run/udev/data.
bool JoystickDeviceOnMachine();

// Where a joystick's device node or its udev entry appears: /dev (which gets
// /dev/input and the hidraw nodes), /dev/input and /run/udev/data.
QStringList DeviceFolders();

// Folders watched by inotify for entries that come, go, are renamed into
// place or change their permissions: a descriptor that becomes readable on a
// change and costs nothing while none happens. A folder missing at first is
// watched from the first change after it appeared (its parent among the
// folders tells), one removed is watched again when it is back.
class TFolderWatch {
public:
    explicit TFolderWatch(const QStringList &folders);
    ~TFolderWatch();
    TFolderWatch(const TFolderWatch &) = delete;
    TFolderWatch &operator=(const TFolderWatch &) = delete;

    // For poll(); -1 where inotify is not to be had.
    int Descriptor() const;
    // After the descriptor was readable: reads it empty and watches the folders that came.
    void Drain();

private:
    void WatchMissing();

    int FDescriptor;
    QByteArrayList FFolders;
    QList<int> FWatches; // of each folder, -1 while not watched
};
