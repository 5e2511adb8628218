#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace camsim {

enum class PtzAction {
    Up,
    Down,
    Left,
    Right,
    LeftUp,
    RightUp,
    LeftDown,
    RightDown,
    PtzStop,
    ZoomIn,
    ZoomOut,
    ZoomStop,
    FocusIn,
    FocusOut,
    FocusStop,
    PosCall,
    PosSet,
    Home,
};

// One camera command as it arrives after "ptzcmd"; only the fields of its
// action carry meaning.
struct PtzCommand {
    PtzAction action = PtzAction::PtzStop;
    int panSpeed = 0;   // 1..24
    int tiltSpeed = 0;  // 1..20
    int zoomSpeed = 0;  // 0..7
    int focusSpeed = 0; // 0..7
    int preset = 0;     // 0..89, 100..254
};

// Parses the query of /cgi-bin/ptzctrl.cgi, e.g. "ptzcmd&up&3&2". Anything
// outside the camera's grammar gives nothing, so the caller answers 400.
std::optional<PtzCommand> parsePtzQuery(QByteArrayView query);

// The command in the camera's own words, e.g. "up 3 2" or "poscall 5".
QString describe(const PtzCommand &command);

} // namespace camsim
