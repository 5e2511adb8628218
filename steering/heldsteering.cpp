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

int DirectionOf(int horizontal, int vertical) {
    for (int code = 0; code < int(DirectionAxes.size()); ++code)
        if (DirectionAxes[code].Horizontal == horizontal &&
            DirectionAxes[code].Vertical == vertical)
            return code;
    return PanTiltStop;
}

} // namespace

int CombinedPanTilt(const std::vector<int> &codes) {
    int horizontal = 0;
    int vertical = 0;
    for (const int code : codes) {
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

int CombinedZoom(const std::vector<int> &codes) {
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        if (*code == ZoomIn || *code == ZoomOut)
            return *code;
    return ZoomStop;
}

int CombinedFocus(const std::vector<int> &codes) {
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        if (*code == FocusNear || *code == FocusFar)
            return *code;
    return FocusStop;
}

std::optional<TSteerCommand> THeldSteering::Press(const THeldInput &input, TSteerGroup group,
                                                  int code,
                                                  const std::optional<TSteerSpeed> &speed) {
    const auto held = std::find_if(FHeld.begin(), FHeld.end(),
                                   [&input](const THeld &h) { return h.Input == input; });
    if (held != FHeld.end()) {
        // An input belongs to one group for as long as it is held.
        if (held->Group != group || (held->Code == code && held->Speed == speed))
            return std::nullopt;
        FHeld.erase(held);
    }
    FHeld.push_back({input, group, code, speed});
    return Update(group);
}

std::optional<TSteerCommand> THeldSteering::Release(const THeldInput &input) {
    const auto held = std::find_if(FHeld.begin(), FHeld.end(),
                                   [&input](const THeld &h) { return h.Input == input; });
    if (held == FHeld.end())
        return std::nullopt;
    const TSteerGroup group = held->Group;
    FHeld.erase(held);
    return Update(group);
}

std::vector<TSteerCommand> THeldSteering::ReleaseAll() {
    FHeld.clear();
    std::vector<TSteerCommand> stops;
    for (const TSteerGroup group : {TSteerGroup::PanTilt, TSteerGroup::Zoom, TSteerGroup::Focus})
        if (const auto stop = Update(group))
            stops.push_back(*stop);
    return stops;
}

bool THeldSteering::IsHeld(const THeldInput &input) const {
    return std::any_of(FHeld.begin(), FHeld.end(),
                       [&input](const THeld &h) { return h.Input == input; });
}

TSteerCommand THeldSteering::Combined(TSteerGroup group) const {
    std::vector<int> codes;
    std::optional<TSteerSpeed> speed;
    for (const THeld &held : FHeld)
        if (held.Group == group) {
            codes.push_back(held.Code);
            speed = held.Speed;
        }
    int code = FocusStop;
    int stop = FocusStop;
    switch (group) {
    case TSteerGroup::PanTilt:
        code = CombinedPanTilt(codes);
        stop = PanTiltStop;
        break;
    case TSteerGroup::Zoom:
        code = CombinedZoom(codes);
        stop = ZoomStop;
        break;
    case TSteerGroup::Focus:
        code = CombinedFocus(codes);
        break;
    }
    return {group, code, code == stop ? std::nullopt : speed};
}

TSteerCommand &THeldSteering::Sent(TSteerGroup group) {
    switch (group) {
    case TSteerGroup::PanTilt:
        return FPanTiltSent;
    case TSteerGroup::Zoom:
        return FZoomSent;
    case TSteerGroup::Focus:
        break;
    }
    return FFocusSent;
}

std::optional<TSteerCommand> THeldSteering::Update(TSteerGroup group) {
    TSteerCommand &sent = Sent(group);
    const TSteerCommand combined = Combined(group);
    if (combined == sent)
        return std::nullopt;
    sent = combined;
    return combined;
}
