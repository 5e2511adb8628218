#pragma once

#include "ptzcodes.h"

#include <cstdint>
#include <optional>
#include <vector>

// The groups a held input steers; their codes are the camera's pan/tilt
// direction codes (0..7, 8 stop), zoom codes (0, 1, 2 stop) and focus codes
// (0, 1, 2 stop).
enum class TSteerGroup { PanTilt, Zoom, Focus };

// One thing that can be held down: a mouse button on the pad, a key, a key
// on the focused pad button, a drag on the picture. Id tells apart inputs of
// one source.
struct THeldInput {
    enum TSource { Mouse, Key, PadKey, Picture };
    TSource Source = Mouse;
    std::uint32_t Id = 0;

    friend bool operator==(const THeldInput &, const THeldInput &) = default;
};

// A motion's own speeds: pan and tilt for its group PanTilt, zoom for Zoom.
struct TSteerSpeed {
    int Pan = 1;
    int Tilt = 1;
    int Zoom = 0;

    friend bool operator==(const TSteerSpeed &, const TSteerSpeed &) = default;
};

struct TSteerCommand {
    // Most commands go at the pad's speeds: they leave the speed out.
    TSteerCommand(TSteerGroup group = TSteerGroup::PanTilt, int code = 0,
                  std::optional<TSteerSpeed> speed = std::nullopt)
        : Group(group)
        , Code(code)
        , Speed(speed) {}

    TSteerGroup Group;
    int Code;
    // None: the camera's pad speeds. A stop never has any.
    std::optional<TSteerSpeed> Speed;

    friend bool operator==(const TSteerCommand &, const TSteerCommand &) = default;
};

// The direction of pan/tilt codes held together, oldest first: on each axis
// the newest code that moves along it decides, so up and left make left-up and
// left then right make right. 8 when nothing is held.
int CombinedPanTilt(const std::vector<int> &codes);
// The newest zoom code held, 2 when nothing is held.
int CombinedZoom(const std::vector<int> &codes);
// The newest focus code held, 2 when nothing is held.
int CombinedFocus(const std::vector<int> &codes);

// Every held input of the window in one place, so that what the camera is
// told is always a function of what is held now: each change that alters a
// group's combined direction gives one command, and the group's stop comes
// once nothing of it is held any more.
class THeldSteering {
public:
    // A new input, or a held one that now points elsewhere in its group or
    // at another speed (it counts as pressed last). The group's newest input
    // gives the speed.
    std::optional<TSteerCommand> Press(const THeldInput &input, TSteerGroup group, int code,
                                       const std::optional<TSteerSpeed> &speed = std::nullopt);
    // Nothing for an input that is not held.
    std::optional<TSteerCommand> Release(const THeldInput &input);
    // The stops of the groups that are held; afterwards nothing is.
    std::vector<TSteerCommand> ReleaseAll();
    bool IsHeld(const THeldInput &input) const;

private:
    struct THeld {
        THeldInput Input;
        TSteerGroup Group;
        int Code;
        std::optional<TSteerSpeed> Speed;
    };
    TSteerCommand Combined(TSteerGroup group) const;
    TSteerCommand &Sent(TSteerGroup group); // what the group's camera was told last
    std::optional<TSteerCommand> Update(TSteerGroup group);

    std::vector<THeld> FHeld; // oldest press first
    TSteerCommand FPanTiltSent{TSteerGroup::PanTilt, PanTiltStop};
    TSteerCommand FZoomSent{TSteerGroup::Zoom, ZoomStop};
    TSteerCommand FFocusSent{TSteerGroup::Focus, FocusStop};
};
