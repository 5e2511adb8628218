#pragma once

#include "controllerstate.h"
#include "stickmapping.h"

#include <QList>

#include <optional>

struct TStickSettings {
    int DeadzonePercent = 15;
    bool InvertTilt = false;
    TButtonActions Actions = DefaultButtonActions();
};

// One button press turned into a camera operation, or into a wish for another
// camera that the window decides on.
struct TButtonCommand {
    enum class TKind { GotoPreset, StorePreset, Home, SelectCamera, NextCamera, PreviousCamera };
    TKind Kind = TKind::Home;
    int Number = 0; // the preset, or SelectCamera's camera counted from 0
    bool operator==(const TButtonCommand &) const = default;
};

// What one reading asks of the camera; empty fields ask nothing.
struct TStickCommands {
    std::optional<TPanTiltMove> Stick;
    std::optional<TZoomMove> Zoom;
    std::optional<TFocusMove> Focus;
    std::optional<TPanTiltCode> Dpad; // as the pad's, the stop on release
    QList<TButtonCommand> Buttons;

    bool IsEmpty() const { return !Stick && !Zoom && !Focus && !Dpad && Buttons.isEmpty(); }
    bool operator==(const TStickCommands &) const = default;
};

// Turns successive readings into commands: a move only when the direction or a
// speed step changes, a stop exactly once when a group comes to rest, nothing
// for drift inside the deadzone. Buttons act on their press.
class TStickDriver {
public:
    explicit TStickDriver(const TStickSettings &settings = {});

    void SetSettings(const TStickSettings &settings);
    TStickCommands Update(const TControllerState &state);
    // The stops of whatever the controller still moves (unplugged, closing,
    // window deactivated); the next reading starts from rest.
    TStickCommands Release();
    // Release() at a switch to another camera: a stick, zoom axis, trigger or D-pad that
    // moved the old camera stays silent until it has been at rest once, so that
    // the new camera does not start on a hand still resting on the old motion.
    TStickCommands ReleaseUntilRest();

private:
    TStickSettings FSettings;
    TPanTiltMove FStick;
    TZoomMove FZoom;
    TFocusMove FFocus;
    TPanTiltCode FDpad = PanTiltStop;
    bool FStickHeld = false;
    bool FZoomHeld = false;
    bool FFocusHeld = false;
    bool FDpadHeld = false;
    QStringList FPressed;
};
