#pragma once

#include <SDL.h>

#include <QString>

#include <memory>

// SDL2, opened at run time so that starting the application never waits for
// it. Only the joystick and game controller subsystem is initialised.
class TSdlLibrary {
public:
    // Empty, with the reason in error, when the library or a function is missing
    // or the subsystem does not start.
    static std::unique_ptr<TSdlLibrary> Open(QString *error);
    // Quits the subsystem and frees what SDL keeps for this thread (its error
    // text), on the thread that opened it; the library stays mapped, SDL may
    // not unload cleanly.
    ~TSdlLibrary();
    TSdlLibrary(const TSdlLibrary &) = delete;
    TSdlLibrary &operator=(const TSdlLibrary &) = delete;

    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_TLSCleanup) TLSCleanup = nullptr;
    decltype(&SDL_PollEvent) PollEvent = nullptr;
    decltype(&SDL_AddEventWatch) AddEventWatch = nullptr;
    decltype(&SDL_DelEventWatch) DelEventWatch = nullptr;
    decltype(&SDL_NumJoysticks) NumJoysticks = nullptr;
    decltype(&SDL_IsGameController) IsGameController = nullptr;
    decltype(&SDL_GameControllerOpen) GameControllerOpen = nullptr;
    decltype(&SDL_GameControllerClose) GameControllerClose = nullptr;
    decltype(&SDL_GameControllerName) GameControllerName = nullptr;
    decltype(&SDL_GameControllerGetJoystick) GameControllerGetJoystick = nullptr;
    decltype(&SDL_GameControllerGetAxis) GameControllerGetAxis = nullptr;
    decltype(&SDL_GameControllerGetButton) GameControllerGetButton = nullptr;
    decltype(&SDL_GameControllerGetStringForButton) GameControllerGetStringForButton = nullptr;
    decltype(&SDL_JoystickOpen) JoystickOpen = nullptr;
    decltype(&SDL_JoystickClose) JoystickClose = nullptr;
    decltype(&SDL_JoystickName) JoystickName = nullptr;
    decltype(&SDL_JoystickInstanceID) JoystickInstanceID = nullptr;
    decltype(&SDL_JoystickGetDeviceInstanceID) JoystickGetDeviceInstanceID = nullptr;
    decltype(&SDL_JoystickIsVirtual) JoystickIsVirtual = nullptr;
    decltype(&SDL_JoystickPath) JoystickPath = nullptr;
    decltype(&SDL_JoystickNumAxes) JoystickNumAxes = nullptr;
    decltype(&SDL_JoystickNumButtons) JoystickNumButtons = nullptr;
    decltype(&SDL_JoystickGetAxis) JoystickGetAxis = nullptr;
    decltype(&SDL_JoystickGetButton) JoystickGetButton = nullptr;

private:
    TSdlLibrary() = default;
    void *FHandle = nullptr;
    bool FInitialised = false;
};
