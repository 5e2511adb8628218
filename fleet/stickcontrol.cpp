#include "stickcontrol.h"

#include "camera.h"
#include "gamepad.h"
#include "presetnumbers.h"

#include <QGuiApplication>

#include <utility>

using namespace Qt::Literals::StringLiterals;

void SendStickCommands(TCamera &camera, const TStickCommands &commands) {
    if (commands.Stick)
        camera.PanTiltAt(commands.Stick->Code, commands.Stick->PanSpeed, commands.Stick->TiltSpeed);
    if (commands.Zoom)
        camera.ZoomAt(commands.Zoom->Code, commands.Zoom->Speed);
    if (commands.Focus)
        camera.FocusAt(commands.Focus->Code, commands.Focus->Speed);
    if (commands.Dpad)
        camera.PanTilt(*commands.Dpad);
    for (const TButtonCommand &button : commands.Buttons) {
        switch (button.Kind) {
        case TButtonCommand::TKind::GotoPreset:
            camera.GotoPreset(button.Number);
            break;
        case TButtonCommand::TKind::StorePreset:
            camera.StorePreset(button.Number);
            break;
        case TButtonCommand::TKind::Home:
            camera.Home();
            break;
        case TButtonCommand::TKind::SelectCamera:
        case TButtonCommand::TKind::NextCamera:
        case TButtonCommand::TKind::PreviousCamera:
            break;
        }
    }
}

TStickControl::TStickControl(TCamera &camera, TDeviceCheck deviceCheck, QObject *parent)
    : QObject(parent)
    , FCamera(&camera)
    , FDeviceCheck(std::move(deviceCheck))
    , FDriver(FSettings.Stick) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &TStickControl::OnApplicationStateChanged);
}

TStickControl::~TStickControl() {
    Stop();
}

void TStickControl::Start() {
    FStarted = true;
    SetSettings(FSettings);
}

void TStickControl::SetSettings(const TControllerSettings &settings) {
    FSettings = settings;
    FDriver.SetSettings(settings.Stick);
    if (!FStarted)
        return;
    if (!settings.Enabled) {
        Send(FDriver.Release());
        // SDL stays open, so that the pad still attached is found when switched on again.
        if (FGamepad)
            FGamepad->Stop();
        return;
    }
    if (!FGamepad) {
        FGamepad = std::make_unique<TGamepad>(FDeviceCheck);
        connect(FGamepad.get(), &TGamepad::StateRead, this, &TStickControl::OnStateRead);
    }
    FGamepad->Start();
    // A new deadzone or direction applies at once, not at the stick's next move.
    if (Listening())
        Send(FDriver.Update(FGamepad->State()));
}

void TStickControl::Stop() {
    Send(FDriver.Release());
    FGamepad.reset();
    FStarted = false;
}

TGamepad *TStickControl::Gamepad() const {
    return FSettings.Enabled ? FGamepad.get() : nullptr;
}

void TStickControl::SetCamera(TCamera &camera) {
    // Choosing the camera already steered changes nothing: its motion goes on.
    if (&camera == FCamera)
        return;
    Send(FDriver.ReleaseUntilRest());
    FCamera = &camera;
}

void TStickControl::OnStateRead(const TControllerState &state) {
    if (Listening() || !state.Connected)
        Send(FDriver.Update(state));
    emit StateRead(state);
}

void TStickControl::OnApplicationStateChanged(Qt::ApplicationState state) {
    if (!FSettings.ActiveWindowOnly || !Gamepad())
        return;
    if (state == Qt::ApplicationActive)
        Send(FDriver.Update(FGamepad->State()));
    else
        Send(FDriver.Release());
}

bool TStickControl::Listening() const {
    return Gamepad() && (!FSettings.ActiveWindowOnly ||
                         QGuiApplication::applicationState() == Qt::ApplicationActive);
}

void TStickControl::Send(const TStickCommands &commands) {
    SendStickCommands(*FCamera, commands);
    // After the reading's other commands, which still belong to the camera
    // that was steered when it was read.
    for (const TButtonCommand &button : commands.Buttons) {
        switch (button.Kind) {
        case TButtonCommand::TKind::SelectCamera:
            emit CameraWanted(button.Number);
            break;
        case TButtonCommand::TKind::NextCamera:
            emit CameraStepWanted(1);
            break;
        case TButtonCommand::TKind::PreviousCamera:
            emit CameraStepWanted(-1);
            break;
        case TButtonCommand::TKind::GotoPreset:
            if (IsOfferedPreset(button.Number))
                emit PresetRecalled(button.Number);
            break;
        case TButtonCommand::TKind::StorePreset:
        case TButtonCommand::TKind::Home:
            break;
        }
    }
}
