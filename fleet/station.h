#pragma once

#include "camera.h"
#include "cameraconfig.h"
#include "steering.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <memory>

class TCameraPassword;
class TSnapshotFetcher;

// One camera of the fleet: its worker, its login and its settings, and the
// target the held inputs steer while it is the selected one.
class TStation : public QObject, public TSteerTarget {
    Q_OBJECT

public:
    // number: the camera's place in the list, from 1.
    TStation(int number, const TCameraConfig &config, QObject *parent = nullptr);
    ~TStation() override;

    TCamera &Camera() const;
    TCameraPassword &Password() const;
    // What the live picture logs in with.
    const TCameraLogin &Login() const;
    // The camera's link as last looked at.
    const TCameraLink &Link() const;
    // Looks again; whether it changed.
    bool UpdateLink();
    // The camera's still pictures, fetched beside its commands.
    TSnapshotFetcher &Snapshots() const;
    const TCameraConfig &Config() const;
    int Number() const;
    // Its name, or "Camera N" in the current language when it has none.
    QString DisplayName() const;
    // The preset's name as its button shows it; index is the camera's preset number.
    QString PresetName(int index) const;
    // The ten, then the others with a name or a button in number order, as
    // the preset bar lists them.
    QList<int> PresetNumbers() const;
    // Whether it has a button: never for a number that is no preset.
    bool PresetShown(int index) const;

    // The settings' OK: the new place, address, login and presets.
    void Apply(int number, const TCameraConfig &config, const QString &password,
               bool passwordEdited);

    void Steer(const TSteerCommand &command) override;

private:
    int FNumber;
    TCameraConfig FConfig;
    std::unique_ptr<TCamera> FCamera;
    // These two borrow the camera, so they go before it.
    std::unique_ptr<TCameraPassword> FPassword;
    std::unique_ptr<TSnapshotFetcher> FSnapshots;
    TCameraLink FLink;
    // By group: whether its last command took its place in the queue.
    std::array<bool, 3> FLatest{};
};
