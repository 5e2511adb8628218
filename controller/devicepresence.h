#pragma once

#include <QString>

#include <functional>

// Whether the machine has a joystick or game controller at all, without
// loading SDL: asked once a second until one is there.
using TDeviceCheck = std::function<bool()>;

// True when devInput holds a js* node, or the udev database in udevData marks
// an input device as a joystick; only where there is no udev database, an
// event* node in devInput whose keys include joystick or gamepad buttons.
bool JoystickDevicePresent(const QString &devInput, const QString &udevData);

// The same for /dev/input and /run/udev/data.
bool JoystickDeviceOnMachine();
