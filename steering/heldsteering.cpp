#include "heldsteering.h"

#include "ptzcodes.h"

#include <algorithm>
#include <array>

namespace {

struct TAxes {
    int Horizontal; // -1 left, +1 right
    int Vertical;   // -1 up, +1 down
};

// Indexed by direction code: up, down, left, right, left-up, right-up,
// left-down, right-down.
const std::array<TAxes, 8> DirectionAxes{{
    {0, -1},
    {0, 1},
    {-1, 0},
    {1, 0},
    {-1, -1},
    {1, -1},
    {-1, 1},
    {1, 1},
}};

TPanTiltCode DirectionOf(int horizontal, int vertical) {
    for (int code = 0; code < int(DirectionAxes.size()); ++code)
        if (DirectionAxes[code].Horizontal == horizontal &&
            DirectionAxes[code].Vertical == vertical)
            return TPanTiltCode(code);
    return PanTiltStop;
}

} // namespace

TPanTiltCode CombinedPanTilt(const std::vector<TPanTiltCode> &codes) {
    int horizontal = 0;
    int vertical = 0;
    for (const TPanTiltCode code : codes) {
        if (code < 0 || code >= int(DirectionAxes.size()))
            continue;
        const TAxes axes = DirectionAxes[code];
        if (axes.Horizontal != 0)
            horizontal = axes.Horizontal;
        if (axes.Vertical != 0)
            vertical = axes.Vertical;
    }
    return DirectionOf(horizontal, vertical);
}

TZoomCode CombinedZoom(const std::vector<TZoomCode> &codes) {
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        if (*code == ZoomIn || *code == ZoomOut)
            return *code;
    return ZoomStop;
}

TFocusCode CombinedFocus(const std::vector<TFocusCode> &codes) {
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        if (*code == FocusNear || *code == FocusFar)
            return *code;
    return FocusStop;
}

std::optional<TSteerCommand> THeldSteering::Press(const THeldInput &input, TMotionCode code,
                                                  const std::optional<TSteerSpeed> &speed) {
    const auto held = std::find_if(FHeld.begin(), FHeld.end(),
                                   [&input](const THeld &h) { return h.Input == input; });
    const TMotionGroup group = GroupOf(code);
    if (held != FHeld.end()) {
        // An input belongs to one group for as long as it is held.
        if (GroupOf(held->Code) != group || (held->Code == code && held->Speed == speed))
            return std::nullopt;
        FHeld.erase(held);
    }
    FHeld.push_back({input, code, speed});
    return Update(group);
}

std::optional<TSteerCommand> THeldSteering::Release(const THeldInput &input) {
    const auto held = std::find_if(FHeld.begin(), FHeld.end(),
                                   [&input](const THeld &h) { return h.Input == input; });
    if (held == FHeld.end())
        return std::nullopt;
    const TMotionGroup group = GroupOf(held->Code);
    FHeld.erase(held);
    return Update(group);
}

std::vector<TSteerCommand> THeldSteering::Release(const std::vector<THeldInput> &inputs) {
    std::erase_if(FHeld, [&inputs](const THeld &h) {
        return std::find(inputs.begin(), inputs.end(), h.Input) != inputs.end();
    });
    return Update();
}

std::vector<TSteerCommand> THeldSteering::ReleaseAll() {
    FHeld.clear();
    return Update();
}

std::vector<TSteerCommand> THeldSteering::ReleaseAllExcept(THeldInput::TSource kept) {
    std::erase_if(FHeld, [kept](const THeld &h) { return h.Input.Source != kept; });
    return Update();
}

std::vector<TSteerCommand> THeldSteering::Update() {
    std::vector<TSteerCommand> commands;
    for (const TMotionGroup group :
         {TMotionGroup::PanTilt, TMotionGroup::Zoom, TMotionGroup::Focus})
        if (const auto command = Update(group))
            commands.push_back(*command);
    return commands;
}

bool THeldSteering::IsHeld(const THeldInput &input) const {
    return std::any_of(FHeld.begin(), FHeld.end(),
                       [&input](const THeld &h) { return h.Input == input; });
}

TSteerCommand THeldSteering::Combined(TMotionGroup group) const {
    std::vector<TPanTiltCode> panTilt;
    std::vector<TZoomCode> zoom;
    std::vector<TFocusCode> focus;
    std::optional<TSteerSpeed> speed;
    for (const THeld &held : FHeld) {
        if (GroupOf(held.Code) != group)
            continue;
        speed = held.Speed;
        if (const auto *code = std::get_if<TPanTiltCode>(&held.Code))
            panTilt.push_back(*code);
        else if (const auto *code = std::get_if<TZoomCode>(&held.Code))
            zoom.push_back(*code);
        else
            focus.push_back(std::get<TFocusCode>(held.Code));
    }
    TMotionCode code = CombinedFocus(focus);
    if (group == TMotionGroup::PanTilt)
        code = CombinedPanTilt(panTilt);
    else if (group == TMotionGroup::Zoom)
        code = CombinedZoom(zoom);
    return {code, IsStop(code) ? std::nullopt : speed};
}

std::optional<TSteerCommand> THeldSteering::Update(TMotionGroup group) {
    TSteerCommand &sent = FSent[size_t(group)];
    const TSteerCommand combined = Combined(group);
    if (combined == sent)
        return std::nullopt;
    sent = combined;
    return combined;
}
