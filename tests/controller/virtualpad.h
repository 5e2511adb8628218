#pragma once

#include <SDL.h>

#include <algorithm>
#include <cmath>

// Every test that moves a virtual pad also holds SDL's game controller
// subsystem itself, for as long as its pads live.
struct TSdlForTests {
    TSdlForTests() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // No probing of the machine's own USB devices.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        Ok = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    ~TSdlForTests() {
        if (Ok)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    TSdlForTests(const TSdlForTests &) = delete;
    TSdlForTests &operator=(const TSdlForTests &) = delete;
    bool Ok = false;
};

inline Sint16 Axis(double value) {
    return Sint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
}

// A game controller that SDL itself makes up, moved by the test. Such a
// joystick has no device node to wake whoever reads it, so each move ends with
// an SDL event pushed, as SDL's virtual joysticks want of the one moving them.
class TVirtualPad {
public:
    explicit TVirtualPad(const char *name = "Virtual Pad") {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0)
            FJoystick = SDL_JoystickOpen(index);
    }
    ~TVirtualPad() { Unplug(); }
    TVirtualPad(const TVirtualPad &) = delete;
    TVirtualPad &operator=(const TVirtualPad &) = delete;

    bool IsAttached() const { return FJoystick != nullptr; }
    void Move(SDL_GameControllerAxis axis, double value) {
        SDL_JoystickSetVirtualAxis(FJoystick, axis, Axis(value));
        Moved();
    }
    // All three axes at once, as one reading.
    void Stick(double x, double y, double zoom = 0) {
        SDL_JoystickSetVirtualAxis(FJoystick, SDL_CONTROLLER_AXIS_LEFTX, Axis(x));
        SDL_JoystickSetVirtualAxis(FJoystick, SDL_CONTROLLER_AXIS_LEFTY, Axis(y));
        SDL_JoystickSetVirtualAxis(FJoystick, SDL_CONTROLLER_AXIS_RIGHTY, Axis(-zoom));
        Moved();
    }
    // travel: 0 at rest .. 1 pulled all the way; SDL's game controller reads
    // a trigger's whole range as 0 .. 32767.
    void Trigger(SDL_GameControllerAxis axis, double travel) {
        SDL_JoystickSetVirtualAxis(
            FJoystick, axis, Sint16(std::lround(std::clamp(travel, 0.0, 1.0) * 65535) - 32768));
        Moved();
    }
    void Press(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(FJoystick, button, down ? 1 : 0);
        Moved();
    }
    void Unplug() {
        if (!FJoystick)
            return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(FJoystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
        }
        SDL_JoystickClose(FJoystick);
        FJoystick = nullptr;
    }

private:
    static void Moved() {
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        SDL_PushEvent(&event);
    }

    SDL_Joystick *FJoystick = nullptr;
};
