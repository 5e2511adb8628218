#pragma once

#include "devicepresence.h"
#include "picturefactory.h"

#include <memory>

class TCameraFleet;
class TIniFile;

// What the window drives, made in one place at start-up: the open
// configuration and the cameras with the game controller, which steers the
// selected one.
struct TSession {
    TSession();
    TSession(TSession &&) noexcept;
    TSession &operator=(TSession &&) noexcept;
    ~TSession();

    std::unique_ptr<TIniFile> Ini;
    std::unique_ptr<TCameraFleet> Fleet;
    // Called only once the picture is turned on.
    TPictureFactory PictureFactory;
};

// Reads config.ini (creating its directory), the language and the cameras.
// Nothing is sent and SDL is not opened: both wait for the window.
TSession OpenSession(TDeviceCheck deviceCheck);
