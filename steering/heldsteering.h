#pragma once

#include "ptzcodes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// One thing that can be held down: a mouse button on the pad, a key, a key
// on the focused pad button, a drag on the picture, a move of the control
// API held for its lease. Id tells apart inputs of one source.
struct THeldInput {
    enum TSource { Mouse, Key, PadKey, Picture, Remote };
    TSource Source = Mouse;
    std::uint32_t Id = 0;

    friend bool operator==(const THeldInput &, const THeldInput &) = default;
};

// A motion's own speeds: pan and tilt for its group PanTilt, zoom for Zoom,
// focus for Focus.
struct TSteerSpeed {
    int Pan = 1;
    int Tilt = 1;
    int Zoom = 0;
    int Focus = 0;

    friend bool operator==(const TSteerSpeed &, const TSteerSpeed &) = default;
};

struct TSteerCommand {
    // Most commands go at the pad's speeds: they leave the speed out.
    TSteerCommand(TMotionCode code = PanTiltStop, std::optional<TSteerSpeed> speed = std::nullopt)
        : Code(code)
        , Speed(speed) {}

    TMotionGroup Group() const { return GroupOf(Code); }

    TMotionCode Code;
    // None: the camera's pad speeds. A stop never has any.
    std::optional<TSteerSpeed> Speed;

    friend bool operator==(const TSteerCommand &, const TSteerCommand &) = default;
};

// The direction of pan/tilt codes held together, oldest first: on each axis
// the newest code that moves along it decides, so up and left make left-up and
// left then right make right. The stop when nothing is held.
TPanTiltCode CombinedPanTilt(const std::vector<TPanTiltCode> &codes);
// The newest zoom code held, the stop when nothing is held.
TZoomCode CombinedZoom(const std::vector<TZoomCode> &codes);
// The newest focus code held, the stop when nothing is held.
TFocusCode CombinedFocus(const std::vector<TFocusCode> &codes);

// Every held input of the window in one place, so that what the camera is
// told is always a function of what is held now: each change that alters a
// group's combined direction gives one command, and the group's stop comes
// once nothing of it is held any more.
class THeldSteering {
public:
    // A new input, or a held one that now points elsewhere in its group or
    // at another speed (it counts as pressed last). The group's newest input
    // gives the speed.
    std::optional<TSteerCommand> Press(const THeldInput &input, TMotionCode code,
                                       const std::optional<TSteerSpeed> &speed = std::nullopt);
    // Nothing for an input that is not held.
    std::optional<TSteerCommand> Release(const THeldInput &input);
    // Several let go of at once: each group changed is told once, so that no
    // direction of those going is sent on the way to what stays.
    std::vector<TSteerCommand> Release(const std::vector<THeldInput> &inputs);
    // The stops of the groups that are held; afterwards nothing is.
    std::vector<TSteerCommand> ReleaseAll();
    // Every input but those of source kept, which go on: the commands of the
    // groups that changed, a stop or what the kept inputs hold.
    std::vector<TSteerCommand> ReleaseAllExcept(THeldInput::TSource kept);
    bool IsHeld(const THeldInput &input) const;

private:
    struct THeld {
        THeldInput Input;
        TMotionCode Code;
        std::optional<TSteerSpeed> Speed;
    };
    TSteerCommand Combined(TMotionGroup group) const;
    std::optional<TSteerCommand> Update(TMotionGroup group);
    // What each group is to be told now, where that changed.
    std::vector<TSteerCommand> Update();

    std::vector<THeld> FHeld; // oldest press first
    // Indexed by group: what the group's camera was told last.
    std::array<TSteerCommand, 3> FSent{TSteerCommand(PanTiltStop), TSteerCommand(ZoomStop),
                                       TSteerCommand(FocusStop)};
};
