#include "gamepad.h"

#include "sdllibrary.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
constexpr int kIdleInterval = 1000;
constexpr int kAttachedInterval = 10;
// Plain joysticks: 0/1 pan and tilt, 2 (twist) zooms.
constexpr int kJoystickZoomAxis = 2;

double Unit(Sint16 value) {
    return std::clamp(value / 32767.0, -1.0, 1.0);
}
} // namespace

TGamepad::TGamepad(TDeviceCheck deviceCheck, QObject *parent)
    : QObject(parent)
    , FDeviceCheck(std::move(deviceCheck)) {
    // Each poll sets the next; once SDL fails to open none follows.
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TGamepad::Poll);
}

TGamepad::~TGamepad() {
    FTimer.stop();
    Close();
    FSdl.reset();
}

void TGamepad::Start() {
    if (FLooking)
        return;
    FLooking = true;
    FTimer.setTimerType(Qt::PreciseTimer);
    Poll();
}

void TGamepad::Stop() {
    FLooking = false;
    FTimer.stop();
    if (FSdl)
        Close();
    if (FState.Connected) {
        FState = {};
        emit StateRead(FState);
    }
}

bool TGamepad::IsStarted() const {
    return FSdl != nullptr;
}

QString TGamepad::Error() const {
    return FError;
}

const TControllerState &TGamepad::State() const {
    return FState;
}

// SDL brings some 28 libraries (sound, wayland, ...) into a process that
// seldom has a controller: they wait until a device exists.
bool TGamepad::OpenSdl() {
    if (!FDeviceCheck()) {
        FTimer.start(kIdleInterval);
        return false;
    }
    FSdl = TSdlLibrary::Open(&FError);
    return FSdl != nullptr;
}

void TGamepad::Poll() {
    if (!FSdl && !OpenSdl())
        return;
    SDL_Event event;
    bool removed = false;
    while (FSdl->PollEvent(&event)) {
        if (event.type == SDL_JOYDEVICEREMOVED && event.jdevice.which == FInstance)
            removed = true;
    }
    if (removed)
        Close();
    if (!FJoystick)
        OpenFirst();
    const TControllerState state = FJoystick ? Read() : TControllerState{};
    FTimer.start(FJoystick ? kAttachedInterval : kIdleInterval);
    if (state != FState) {
        FState = state;
        emit StateRead(FState);
    }
}

void TGamepad::OpenFirst() {
    const int count = FSdl->NumJoysticks();
    for (int index = 0; index < count && !FJoystick; ++index) {
        if (FSdl->IsGameController(index)) {
            FController = FSdl->GameControllerOpen(index);
            if (FController)
                FJoystick = FSdl->GameControllerGetJoystick(FController);
        } else {
            FJoystick = FSdl->JoystickOpen(index);
        }
    }
    if (FJoystick)
        FInstance = FSdl->JoystickInstanceID(FJoystick);
}

void TGamepad::Close() {
    if (FController)
        FSdl->GameControllerClose(FController);
    else if (FJoystick)
        FSdl->JoystickClose(FJoystick);
    FController = nullptr;
    FJoystick = nullptr;
    FInstance = -1;
}

TControllerState TGamepad::Read() const {
    TControllerState state;
    state.Connected = true;
    if (FController) {
        state.Name = QString::fromUtf8(FSdl->GameControllerName(FController));
        state.X = Unit(FSdl->GameControllerGetAxis(FController, SDL_CONTROLLER_AXIS_LEFTX));
        state.Y = Unit(FSdl->GameControllerGetAxis(FController, SDL_CONTROLLER_AXIS_LEFTY));
        // Right stick up zooms in.
        state.Zoom = -Unit(FSdl->GameControllerGetAxis(FController, SDL_CONTROLLER_AXIS_RIGHTY));
        // SDL reads a trigger from 0 at rest to 32767 pulled all the way.
        state.LeftTrigger = std::max(
            0.0, Unit(FSdl->GameControllerGetAxis(FController, SDL_CONTROLLER_AXIS_TRIGGERLEFT)));
        state.RightTrigger = std::max(
            0.0, Unit(FSdl->GameControllerGetAxis(FController, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)));
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            const auto button = SDL_GameControllerButton(b);
            if (FSdl->GameControllerGetButton(FController, button))
                state.Pressed.append(
                    QString::fromLatin1(FSdl->GameControllerGetStringForButton(button)));
        }
        return state;
    }
    state.Name = QString::fromUtf8(FSdl->JoystickName(FJoystick));
    const int axes = FSdl->JoystickNumAxes(FJoystick);
    const auto axis = [&](int n) {
        return n < axes ? Unit(FSdl->JoystickGetAxis(FJoystick, n)) : 0.0;
    };
    state.X = axis(0);
    state.Y = axis(1);
    // Twisted clockwise zooms in.
    state.Zoom = axis(kJoystickZoomAxis);
    const int buttons = FSdl->JoystickNumButtons(FJoystick);
    for (int b = 0; b < buttons; ++b) {
        if (FSdl->JoystickGetButton(FJoystick, b))
            state.Pressed.append(u"button"_s + QString::number(b));
    }
    return state;
}
