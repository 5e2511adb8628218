#pragma once

#include "devicepresence.h"
#include "picturefactory.h"

#include <QString>

#include <memory>
#include <vector>

class TIniFile;
class TStation;
class TStickControl;

// What the window drives, made in one place at start-up: the open
// configuration, a station per camera and the game controller, which steers
// the selected camera.
struct TSession {
    TSession();
    TSession(TSession &&) noexcept;
    TSession &operator=(TSession &&) noexcept;
    ~TSession();

    std::unique_ptr<TIniFile> Ini;
    std::vector<std::unique_ptr<TStation>> Stations; // at least one
    int Selected = 0;
    // Released before the stations: its stops go to the selected camera's queue.
    std::unique_ptr<TStickControl> Stick;
    // Called only once the picture is turned on.
    TPictureFactory PictureFactory;
};

// Reads config.ini (creating its directory), the language and the cameras.
// Nothing is sent and SDL is not opened: both wait for the window.
TSession OpenSession(TDeviceCheck deviceCheck);
