#pragma once

#include "remoteconfig.h"
#include "remotecontrol.h"
#include "remotetoken.h"

#include <QObject>
#include <QString>

#include <memory>

class TCameraFleet;
class TRemoteServer;
class TStation;

// The control API as the window runs it: the access token, and, while
// [remote] is on and the token is there, the server and what carries its
// calls out. Nothing listens, and the server's module stays unloaded, while
// it is off.
class TRemoteApi : public QObject {
    Q_OBJECT

public:
    TRemoteApi(TCameraFleet &fleet, TRemoteControl::TPresetNamer namer, QObject *parent = nullptr);
    // The server first, so that no call comes while the moves it held let go.
    ~TRemoteApi() override;

    // [remote] as read at the start or after the settings' OK. Another
    // access or port listens anew: the moves held so far stop.
    void Apply(const TRemoteSettings &settings);
    // The token the dialog shows and renews; the server takes a new one at once.
    TRemoteToken &Token();
    // While it listens, else nullptr.
    TRemoteControl *Control() const;

signals:
    // A recall that came through the API.
    void PresetRecalled(const TStation *station, int preset);
    // It was to listen on port and cannot: why, in the system's words.
    void ListenFailed(quint16 port, const QString &why);

private:
    void Listen();
    void Drop();
    void TokenChanged();

    TCameraFleet &FFleet;
    TRemoteControl::TPresetNamer FNamer;
    TRemoteToken FToken;
    TRemoteSettings FSettings;
    // Declared so that the server goes before the control it calls.
    std::unique_ptr<TRemoteControl> FControl;
    std::unique_ptr<TRemoteServer> FServer;
};
