#include "stickdriver.h"

#include "presetnumbers.h"

using namespace Qt::StringLiterals;

namespace {
// A group held since a camera switch stays silent until a reading at rest.
template <typename T> bool StillHeld(bool &held, const T &reading, const T &rest) {
    held = held && reading != rest;
    return held;
}

// n of an action "<prefix>n" with first <= n <= last.
std::optional<int> NumberOf(const QString &action, QStringView prefix, int first, int last) {
    if (!action.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const int n = action.sliced(prefix.size()).toInt(&ok);
    if (!ok || n < first || n > last)
        return std::nullopt;
    return n;
}
} // namespace

TStickDriver::TStickDriver(const TStickSettings &settings)
    : FSettings(settings) {}

void TStickDriver::SetSettings(const TStickSettings &settings) {
    FSettings = settings;
}

TStickCommands TStickDriver::Update(const TControllerState &state) {
    if (!state.Connected)
        return Release();
    TStickCommands out;
    const TPanTiltMove stick =
        MapPanTilt(state.X, state.Y, FSettings.DeadzonePercent, FSettings.InvertTilt);
    if (!StillHeld(FStickHeld, stick, TPanTiltMove{}) && stick != FStick)
        out.Stick = FStick = stick;
    const TAxisMoves axes = MapAxes(
        state.Zoom, state.LeftTrigger, state.RightTrigger, FSettings.Actions.value(LeftTriggerName),
        FSettings.Actions.value(RightTriggerName), FSettings.DeadzonePercent);
    if (!StillHeld(FZoomHeld, axes.Zoom, TZoomMove{}) && axes.Zoom != FZoom)
        out.Zoom = FZoom = axes.Zoom;
    if (!StillHeld(FFocusHeld, axes.Focus, TFocusMove{}) && axes.Focus != FFocus)
        out.Focus = FFocus = axes.Focus;

    const auto held = [&state](const QString &name) {
        return state.Pressed.contains(name);
    };
    const TPanTiltCode dpad =
        DpadCode(held(u"dpup"_s), held(u"dpdown"_s), held(u"dpleft"_s), held(u"dpright"_s));
    if (!StillHeld(FDpadHeld, dpad, PanTiltStop) && dpad != FDpad)
        out.Dpad = FDpad = dpad;

    bool storing = false;
    for (const QString &name : state.Pressed)
        storing = storing || FSettings.Actions.value(name) == u"store"_s;
    using TKind = TButtonCommand::TKind;
    for (const QString &name : state.Pressed) {
        if (FPressed.contains(name))
            continue;
        const QString action = FSettings.Actions.value(name);
        if (action == u"home"_s) {
            out.Buttons.append({TKind::Home, 0});
        } else if (action == u"nextcamera"_s) {
            out.Buttons.append({TKind::NextCamera, 0});
        } else if (action == u"previouscamera"_s) {
            out.Buttons.append({TKind::PreviousCamera, 0});
        } else if (const auto preset = NumberOf(action, u"preset", 0, PresetButtonCount - 1)) {
            out.Buttons.append({storing ? TKind::StorePreset : TKind::GotoPreset, *preset});
        } else if (const auto camera = NumberOf(action, u"camera", 1, MaxCameras)) {
            out.Buttons.append({TKind::SelectCamera, *camera - 1});
        }
    }
    FPressed = state.Pressed;
    return out;
}

TStickCommands TStickDriver::Release() {
    TStickCommands out;
    if (FStick.Code != PanTiltStop)
        out.Stick = FStick = TPanTiltMove{};
    if (FZoom.Code != ZoomStop)
        out.Zoom = FZoom = TZoomMove{};
    if (FFocus.Code != FocusStop)
        out.Focus = FFocus = TFocusMove{};
    if (FDpad != PanTiltStop)
        out.Dpad = FDpad = PanTiltStop;
    return out;
}

TStickCommands TStickDriver::ReleaseUntilRest() {
    FStickHeld = FStickHeld || FStick.Code != PanTiltStop;
    FZoomHeld = FZoomHeld || FZoom.Code != ZoomStop;
    FFocusHeld = FFocusHeld || FFocus.Code != FocusStop;
    FDpadHeld = FDpadHeld || FDpad != PanTiltStop;
    return Release();
}
