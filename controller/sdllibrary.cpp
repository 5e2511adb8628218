#include "sdllibrary.h"

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace {
// The runtime library's soname (Debian: libsdl2-2.0-0).
constexpr char kLibrary[] = "libSDL2-2.0.so.0";
constexpr Uint32 kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

template <typename Function> bool Resolve(void *handle, Function &function, const char *name) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}
} // namespace

std::unique_ptr<TSdlLibrary> TSdlLibrary::Open(QString *error) {
    std::unique_ptr<TSdlLibrary> sdl(new TSdlLibrary);
    sdl->FHandle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!sdl->FHandle) {
        *error = QString::fromLocal8Bit(dlerror());
        return {};
    }
    void *h = sdl->FHandle;
#define TELLVANE_RESOLVE(member)                                                                   \
    if (!Resolve(h, sdl->member, "SDL_" #member)) {                                                \
        *error = u"Missing function SDL_"_s + QString::fromLatin1(#member);                        \
        return {};                                                                                 \
    }
    TELLVANE_RESOLVE(SetHint)
    TELLVANE_RESOLVE(InitSubSystem)
    TELLVANE_RESOLVE(QuitSubSystem)
    TELLVANE_RESOLVE(GetError)
    TELLVANE_RESOLVE(TLSCleanup)
    TELLVANE_RESOLVE(PollEvent)
    TELLVANE_RESOLVE(AddEventWatch)
    TELLVANE_RESOLVE(DelEventWatch)
    TELLVANE_RESOLVE(NumJoysticks)
    TELLVANE_RESOLVE(IsGameController)
    TELLVANE_RESOLVE(GameControllerOpen)
    TELLVANE_RESOLVE(GameControllerClose)
    TELLVANE_RESOLVE(GameControllerName)
    TELLVANE_RESOLVE(GameControllerGetJoystick)
    TELLVANE_RESOLVE(GameControllerGetAxis)
    TELLVANE_RESOLVE(GameControllerGetButton)
    TELLVANE_RESOLVE(GameControllerGetStringForButton)
    TELLVANE_RESOLVE(JoystickOpen)
    TELLVANE_RESOLVE(JoystickClose)
    TELLVANE_RESOLVE(JoystickName)
    TELLVANE_RESOLVE(JoystickInstanceID)
    TELLVANE_RESOLVE(JoystickGetDeviceInstanceID)
    TELLVANE_RESOLVE(JoystickIsVirtual)
    TELLVANE_RESOLVE(JoystickPath)
    TELLVANE_RESOLVE(JoystickNumAxes)
    TELLVANE_RESOLVE(JoystickNumButtons)
    TELLVANE_RESOLVE(JoystickGetAxis)
    TELLVANE_RESOLVE(JoystickGetButton)
#undef TELLVANE_RESOLVE

    // Without this SDL takes SIGINT and SIGTERM, and the window no longer ends on them.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The operator's video software is usually the active window.
    sdl->SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (sdl->InitSubSystem(kSubsystems) != 0) {
        *error = QString::fromUtf8(sdl->GetError());
        return {};
    }
    sdl->FInitialised = true;
    return sdl;
}

TSdlLibrary::~TSdlLibrary() {
    if (FInitialised)
        QuitSubSystem(kSubsystems);
    // A thread SDL did not make keeps its SDL data until told.
    if (TLSCleanup)
        TLSCleanup();
}
