#include "stickdriver.h"

using namespace Qt::StringLiterals;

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
    if (stick != FStick)
        out.Stick = FStick = stick;
    const TZoomMove zoom = MapZoom(state.Zoom, FSettings.DeadzonePercent);
    if (zoom != FZoom)
        out.Zoom = FZoom = zoom;

    const auto held = [&state](const QString &name) {
        return state.Pressed.contains(name);
    };
    const int dpad =
        DpadCode(held(u"dpup"_s), held(u"dpdown"_s), held(u"dpleft"_s), held(u"dpright"_s));
    if (dpad != FDpad)
        out.Dpad = FDpad = dpad;

    bool storing = false;
    for (const QString &name : state.Pressed)
        storing = storing || FSettings.Actions.value(name) == u"store"_s;
    for (const QString &name : state.Pressed) {
        if (FPressed.contains(name))
            continue;
        const QString action = FSettings.Actions.value(name);
        if (action == u"home"_s) {
            out.Buttons.append({TButtonCommand::TKind::Home, 0});
        } else if (action.startsWith(u"preset"_s)) {
            bool ok = false;
            const int n = action.sliced(6).toInt(&ok);
            if (ok && n >= 0 && n <= 9)
                out.Buttons.append({storing ? TButtonCommand::TKind::StorePreset
                                            : TButtonCommand::TKind::GotoPreset,
                                    n});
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
    if (FDpad != PanTiltStop)
        out.Dpad = FDpad = PanTiltStop;
    return out;
}
