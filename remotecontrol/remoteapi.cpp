#include "remoteapi.h"

#include "remoteserver.h"
#include "station.h"

#include <utility>

TRemoteApi::TRemoteApi(TCameraFleet &fleet, TRemoteControl::TPresetNamer namer, QObject *parent)
    : QObject(parent)
    , FFleet(fleet)
    , FNamer(std::move(namer)) {
    connect(&FToken, &TRemoteToken::TokenChanged, this, &TRemoteApi::TokenChanged);
}

TRemoteApi::~TRemoteApi() {
    Drop();
}

void TRemoteApi::Apply(const TRemoteSettings &settings) {
    const bool same = settings == FSettings;
    FSettings = settings;
    if (settings.Access == TRemoteAccess::Off) {
        Drop();
        return;
    }
    if (same && FServer)
        return;
    // The keyring is asked only now: with the API off, nothing of it is touched.
    if (!FToken.Loaded() || FToken.Token().isEmpty())
        FToken.Load(true);
    if (!FToken.Token().isEmpty())
        Listen();
}

TRemoteToken &TRemoteApi::Token() {
    return FToken;
}

TRemoteControl *TRemoteApi::Control() const {
    return FServer ? FControl.get() : nullptr;
}

void TRemoteApi::TokenChanged() {
    if (FSettings.Access == TRemoteAccess::Off || FToken.Token().isEmpty())
        return;
    if (FServer)
        FServer->SetToken(FToken.Token());
    else
        Listen();
}

void TRemoteApi::Listen() {
    Drop();
    FControl = std::make_unique<TRemoteControl>(FFleet);
    FControl->SetPresetNamer(FNamer);
    connect(FControl.get(), &TRemoteControl::PresetRecalled, this, &TRemoteApi::PresetRecalled);
    TRemoteListen listen;
    listen.Access = FSettings.Access == TRemoteAccess::Network ? TRemoteListen::Network
                                                               : TRemoteListen::ThisComputer;
    listen.Port = FSettings.Port;
    TRemoteControl *control = FControl.get();
    FServer =
        std::make_unique<TRemoteServer>(listen, FToken.Token(), [control](const TRemoteCall &call) {
            return control->Handle(call);
        });
    if (const QString why = FServer->ListenError(); !why.isEmpty()) {
        Drop();
        emit ListenFailed(listen.Port, why);
        return;
    }
    control->SetBroadcast([this](QByteArray json) {
        if (FServer)
            FServer->Broadcast(std::move(json));
    });
}

void TRemoteApi::Drop() {
    FServer.reset();
    FControl.reset();
}
